// Console terminal: shows what the board sends and sends the keys typed.
#pragma once

#include <string>

// Opens the port at 57600 baud and runs until the user interrupts it or the
// port goes away. Returns the status for the program to end with:
// interrupt_status after the interrupt key (so that a caller whose earlier
// steps failed can still end with a failure), 1 when the port could not be
// opened or went away.
int run_console_terminal(const std::string& port_name, int interrupt_status = 0);
