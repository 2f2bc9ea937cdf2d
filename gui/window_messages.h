// The windowed program's message output: the compiler's and the downloads'
// texts go, a line at a time, into the frame's terminal window, each line on
// a line of its own and in the colour of its kind.
#pragma once

#include "terminal_text.h"

// Routes message output into the terminal window of the application's frame.
void install_window_message_sink();
// The kind of the lines that follow until the next call: reports while a
// compilation runs (whose "error:" lines say themselves that they are
// errors), errors while a download runs (it reports only what went wrong).
// A line not finished yet is written out first.
void set_window_message_kind(TerminalText::MessageKind kind);
