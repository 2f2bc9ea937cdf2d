// The windowed program's message output: the compiler's and the downloads'
// texts go, character by character, into the frame's terminal window.
#pragma once

// Routes message output into the terminal window of the application's frame.
void install_window_message_sink();
