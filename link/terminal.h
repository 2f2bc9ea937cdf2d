// Console terminal: shows what the board sends and sends the keys typed.
#pragma once

// Opens the port at 57600 baud and runs until the user interrupts it; never
// returns. The interrupt ends the program with interrupt_status, so that a
// caller whose earlier steps failed can still end with a failure.
[[noreturn]] void run_console_terminal(const char* port_name, int interrupt_status = 0);
