// The windowed program's message output: text goes, a line at a time, into
// the frame's terminal window, each line on a line of its own, in the colour
// of its kind. What comes through the message output (the compiler's listing
// and size report) is a report; the compiler's error and warning records are
// written as errors by the one who compiles (load_commands.cpp).
#pragma once

#include <cstddef>

#include <wx/string.h>

#include "terminal_text.h"
#include "utf8_stream.h"

class WindowMessages {
 public:
  WindowMessages() = default;
  WindowMessages(const WindowMessages&) = delete;
  WindowMessages& operator=(const WindowMessages&) = delete;
  // Gives the message output back to standard output.
  ~WindowMessages();

  // Routes the message output here, as reports.
  void Install();
  // UTF-8 text; each line goes to the frame's terminal once complete.
  void Write(const char* text, size_t length, TerminalText::MessageKind kind);

 private:
  Utf8Stream stream_;
  wxString line_so_far_;
};
