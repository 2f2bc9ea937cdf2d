#include "window_messages.h"

#include <cstddef>

#include "message/message.h"
#include "main_app.h"
#include "main_frame.h"
#include "terminal_text.h"
#include "utf8_stream.h"

namespace {

using Kind = TerminalText::MessageKind;

Utf8Stream window_stream;
wxString line_so_far;
// An error's further lines (file, source line, caret; indented or empty) share its colour.
Kind last_line_kind = Kind::Report;

Kind kind_of(const wxString& line) {
  if (line.StartsWith("error: ") || line.StartsWith("warning: ")) return Kind::Error;
  if (line.StartsWith("  ") || line == "\n") return last_line_kind;
  return Kind::Report;
}

void write_line() {
  MainFrame* frame = wxGetApp().Frame();
  if (frame && !line_so_far.empty()) {
    last_line_kind = kind_of(line_so_far);
    frame->WriteMessage(line_so_far, last_line_kind);
  }
  line_so_far.clear();
}

void window_sink(const char* text, size_t length) {
  for (wxUniChar ch : window_stream.Feed(text, length)) {
    line_so_far += ch;
    if (ch == '\n') write_line();
  }
}

}  // namespace

void install_window_message_sink() { message_set_sink(window_sink); }
