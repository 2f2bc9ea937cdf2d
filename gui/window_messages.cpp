#include "window_messages.h"

#include "compiler/message.h"
#include "main_app.h"
#include "main_frame.h"

namespace {

// Length of the UTF-8 sequence a lead byte begins, or 0 when it begins none.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

Utf8Stream window_stream;

void window_sink(const char* text, size_t length) {
  MainFrame* frame = wxGetApp().Frame();
  if (!frame) return;
  for (wxUniChar ch : window_stream.Feed(text, length)) frame->PutChar(ch);
}

}  // namespace

wxString Utf8Stream::Feed(const char* bytes, size_t length) {
  m_partial.append(bytes, length);
  wxString chars;
  size_t at = 0;
  while (at < m_partial.size()) {
    unsigned char lead = m_partial[at];
    size_t need = sequence_length(lead);
    size_t have = 1;
    while (have < need && at + have < m_partial.size() &&
           is_continuation(m_partial[at + have]))
      ++have;
    if (need > 1 && have < need && at + have == m_partial.size()) break;  // wait for the rest
    wxString decoded;
    if (need != 0 && have == need) decoded = wxString::FromUTF8(m_partial.data() + at, need);
    if (decoded.length() == 1) {
      chars += decoded;
      at += need;
    } else {
      chars += wxUniChar(lead);
      at += 1;
    }
  }
  m_partial.erase(0, at);
  return chars;
}

void install_window_message_sink() { message_set_sink(window_sink); }
