// Console terminal: shows what the board sends and sends the keys typed.
// terminal.cpp opens the port and writes the terminal's own lines; the
// platform's file (terminal_posix.cpp or terminal_win32.cpp) runs the rounds.
#pragma once

#include <string>

class SerialPort;

// Opens the port at 57600 baud and runs until the user interrupts it or the
// port goes away. Returns the status for the program to end with:
// interrupt_status after the interrupt key (so that a caller whose earlier
// steps failed can still end with a failure), 1 when the port could not be
// opened or went away.
int run_console_terminal(const std::string& port_name, int interrupt_status = 0);

// The platform's part. Whether standard input is a keyboard at a terminal.
bool keyboard_is_terminal();
// Shows what the port sends and sends the keys until the interrupt key
// (true) or until the port is gone (false), with the keyboard as it was again
// on return. line_open tells whether the board's last line has no line end yet.
bool run_terminal_rounds(SerialPort& port, bool keyboard_is_terminal, bool& line_open);
