// The three standard streams as a careful program treats them.
#pragma once

#include <string>

// Called first in main, before anything is opened: a closed descriptor 0, 1
// or 2 is opened on the null device, so that no file or port the program
// opens later takes a standard stream's number (a serial port on descriptor
// 1 would get the board's own output back). Input there reads as empty;
// output there is refused, so writing to a closed stream still fails as it
// should. A broken pipe becomes a failed write (EPIPE), not the end of the
// program.
void prepare_standard_streams();

// For the end of main: flushes standard output and error and checks that
// everything written to them arrived. When not, says so on the other stream
// (when that one works) and gives 1; otherwise status. The message starts
// with prefix ("error: ", "vboard: "), as the program's others do.
// output_failure is a failure already seen on standard output (the message
// output keeps its own), "" for none.
int checked_exit_status(int status, const std::string& prefix, const std::string& output_failure = "");
