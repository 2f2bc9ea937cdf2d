// Console terminal: shows what the board sends and sends the keys typed.
#pragma once

// Opens the port at 57600 baud and runs until the user interrupts it; never returns.
[[noreturn]] void run_console_terminal(const char* port_name);
