// Console terminal on Windows: the console library's key tests and unechoed
// reads. The port cannot be waited on together with the keyboard here, so an
// idle pass sleeps a millisecond instead of burning a processor core.
#include <conio.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "serial.h"
#include "terminal.h"

namespace {

DWORD interrupt_exit_status = 0;

BOOL WINAPI on_console_interrupt(DWORD) { ExitProcess(interrupt_exit_status); }

}  // namespace

void run_console_terminal(const char* port_name, int interrupt_status) {
  interrupt_exit_status = static_cast<DWORD>(interrupt_status);
  SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  if (!serial_open(port_name, 57600)) {
    std::fprintf(stderr, "error: can't open serial port: %s\n", port_name);
    std::fprintf(stderr, "%s\n", serial_last_error().c_str());
    std::exit(1);
  }
  for (;;) {
    // Received bytes come first: keys are looked at only when none waits.
    int byte = serial_read_byte(0);
    if (byte >= 0) {
      _putch(byte);
      continue;
    }
    if (!_kbhit()) {
      Sleep(1);
      continue;
    }
    // Function and cursor keys come as two codes, and go out one per pass.
    unsigned char key = static_cast<unsigned char>(_getch());
    serial_write(&key, 1);
  }
}
