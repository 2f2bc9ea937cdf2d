// The windowed program's message output: the compiler's texts go, a line at
// a time, into the frame's terminal window, each line on a line of its own;
// an error's lines in the error colour, every other line as a report.
#pragma once

// Routes message output into the terminal window of the application's frame.
void install_window_message_sink();
