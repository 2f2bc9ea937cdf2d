// Where zorvbasicw puts its answer to --help and --version, which come before
// any window: standard output on Linux. A Windows program built for windows
// has no console of its own, so there the answer goes to standard output when
// it leads to a file or pipe, else to the console of the program that started
// it (a command prompt), else into a message box.
#pragma once

#include <string>

// Shows the text (UTF-8, lines ending in "\n"); the program's exit status.
int show_command_answer(const std::string& text);
