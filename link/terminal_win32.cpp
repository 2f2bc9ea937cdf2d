// Console terminal on Windows: the console library's key tests and unechoed
// reads. The port cannot be waited on together with the keyboard here, so an
// idle round sleeps a millisecond instead of burning a processor core. Each
// round shows whatever the port holds, then sends every key waiting, so a
// board that never stops talking still gets its keys.
#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "serial.h"
#include "terminal.h"

namespace {

const int TERMINAL_BAUD = 57600;
const DWORD READ_CHUNK = 4096;

volatile LONG interrupted = 0;

// Runs on a thread of its own: the terminal's loop sees the flag and returns.
BOOL WINAPI on_console_interrupt(DWORD) {
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

// Function and cursor keys come as two codes, and go out as two bytes.
std::string waiting_keys() {
  std::string keys;
  while (_kbhit()) keys += static_cast<char>(_getch());
  return keys;
}

}  // namespace

int run_console_terminal(const std::string& port_name, int interrupt_status) {
  SerialPort port;
  if (!port.open(port_name, TERMINAL_BAUD)) {
    std::fprintf(stderr, "error: can't open serial port: %s\n", port_name.c_str());
    std::fprintf(stderr, "%s\n", port.error().c_str());
    return 1;
  }
  bool keyboard_is_terminal = _isatty(_fileno(stdin));
  if (keyboard_is_terminal)
    std::fprintf(stderr, "terminal on %s at %d baud; Ctrl+C leaves\n", port_name.c_str(), TERMINAL_BAUD);
  SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  bool line_open = false;
  char received[READ_CHUNK];
  while (!interrupted) {
    long got = port.read(received, sizeof received, 0);
    if (got < 0) {
      std::fprintf(stderr, "\nerror: serial port %s is gone\n", port_name.c_str());
      return 1;
    }
    for (long k = 0; k < got; k++) _putch(static_cast<unsigned char>(received[k]));
    if (got > 0) line_open = received[got - 1] != '\n';
    std::string keys = waiting_keys();
    if (!keys.empty() && !port.write_all(keys.data(), keys.size())) {
      std::fprintf(stderr, "\nerror: serial port %s is gone\n", port_name.c_str());
      return 1;
    }
    if (got == 0 && keys.empty()) Sleep(1);
  }
  if (keyboard_is_terminal) {
    if (line_open) std::fputc('\n', stderr);
    std::fprintf(stderr, "terminal on %s closed\n", port_name.c_str());
  }
  return interrupt_status;
}
