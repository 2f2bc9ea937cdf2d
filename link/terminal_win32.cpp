// Console terminal on Windows. Keys come from the console's input records:
// waiting on the console input handle sees a waiting key on real consoles and
// under wine alike (the console library's key test does not under wine), and
// doubles as the idle pause, so an idle terminal costs no processor time.
#include <conio.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "serial.h"
#include "terminal.h"

namespace {

DWORD interrupt_exit_status = 0;

BOOL WINAPI on_console_interrupt(DWORD) { ExitProcess(interrupt_exit_status); }

// Function and cursor keys: what the console library reports as two codes,
// a prefix (0xE0 for the keys of the separate cursor block, else 0x00) and
// the key's scan code.
bool is_function_or_cursor_key(WORD virtual_key) {
  return (virtual_key >= VK_F1 && virtual_key <= VK_F24) ||
         (virtual_key >= VK_PRIOR && virtual_key <= VK_DOWN) || virtual_key == VK_INSERT ||
         virtual_key == VK_DELETE;
}

// The bytes one input record stands for: characters as they are (Enter is
// CR), function and cursor keys as their two codes, nothing for key releases,
// lone modifier keys, mouse, focus and size events.
std::string key_bytes(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return "";
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  std::string one;
  if (key.uChar.AsciiChar != 0) {
    one = std::string(1, key.uChar.AsciiChar);
  } else if (is_function_or_cursor_key(key.wVirtualKeyCode)) {
    char prefix = (key.dwControlKeyState & ENHANCED_KEY) ? '\xE0' : '\0';
    one = std::string(1, prefix) + static_cast<char>(key.wVirtualScanCode);
  }
  std::string bytes;
  for (WORD i = 0; i < key.wRepeatCount; i++) bytes += one;
  return bytes;
}

}  // namespace

void run_console_terminal(const char* port_name, int interrupt_status) {
  interrupt_exit_status = static_cast<DWORD>(interrupt_status);
  SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  if (!serial_open(port_name, 57600)) {
    std::fprintf(stderr, "error: can't open serial port: %s\n", port_name);
    std::fprintf(stderr, "%s\n", serial_last_error().c_str());
    std::exit(1);
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Without a console (input from a file or pipe) there are no keys to send.
  bool has_console = GetConsoleMode(input, &mode) != 0;
  // No echo and no line editing; the interrupt key still ends the program.
  if (has_console) SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
  std::string keys_to_send;
  for (;;) {
    // Received bytes come first: keys are looked at only when none waits.
    int byte = serial_read_byte(0);
    if (byte >= 0) {
      _putch(byte);
      continue;
    }
    // Two-code keys go out one code per pass.
    if (!keys_to_send.empty()) {
      serial_write(keys_to_send.data(), 1);
      keys_to_send.erase(0, 1);
      continue;
    }
    if (!has_console) {
      Sleep(1);
      continue;
    }
    if (WaitForSingleObject(input, 1) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record;
    DWORD got = 0;
    if (ReadConsoleInputA(input, &record, 1, &got) && got == 1) keys_to_send = key_bytes(record);
  }
}
