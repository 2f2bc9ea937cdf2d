#include "utf8_stream.h"

namespace {

// Length of the UTF-8 sequence a lead byte begins, or 0 when it begins none.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether a byte may follow at this place of the sequence; the second byte's
// narrower ranges keep out overlong forms, surrogates and codes past U+10FFFF.
bool fits(unsigned char lead, size_t place, unsigned char byte) {
  if ((byte & 0xC0) != 0x80) return false;
  if (place != 1) return true;
  if (lead == 0xE0) return byte >= 0xA0;
  if (lead == 0xED) return byte <= 0x9F;
  if (lead == 0xF0) return byte >= 0x90;
  if (lead == 0xF4) return byte <= 0x8F;
  return true;
}

}  // namespace

wxString Utf8Stream::Feed(const char* bytes, size_t length) {
  m_partial.append(bytes, length);
  wxString chars;
  size_t at = 0;
  while (at < m_partial.size()) {
    const unsigned char lead = m_partial[at];
    const size_t need = sequence_length(lead);
    size_t have = 1;
    while (have < need && at + have < m_partial.size() &&
           fits(lead, have, m_partial[at + have]))
      ++have;
    if (need > 1 && have < need && at + have == m_partial.size()) break;  // wait for the rest
    if (need == 0 || have < need) {
      chars += wxUniChar(static_cast<unsigned>(lead));  // Latin-1
      at += 1;
      continue;
    }
    unsigned code = need == 1 ? lead : lead & (0x7F >> need);
    for (size_t place = 1; place < need; ++place)
      code = code << 6 | (static_cast<unsigned char>(m_partial[at + place]) & 0x3F);
    chars += wxUniChar(code);
    at += need;
  }
  m_partial.erase(0, at);
  return chars;
}
