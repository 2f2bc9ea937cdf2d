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

bool keyboard_is_terminal() { return _isatty(_fileno(stdin)); }

bool run_terminal_rounds(SerialPort& port, bool, bool& line_open) {
  SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  char received[READ_CHUNK];
  while (!interrupted) {
    long got = port.read(received, sizeof received, 0);
    if (got < 0) return false;
    for (long k = 0; k < got; k++) _putch(static_cast<unsigned char>(received[k]));
    if (got > 0) line_open = received[got - 1] != '\n';
    std::string keys = waiting_keys();
    if (!keys.empty() && !port.write_all(keys.data(), keys.size())) return false;
    if (got == 0 && keys.empty()) Sleep(1);
  }
  return true;
}
