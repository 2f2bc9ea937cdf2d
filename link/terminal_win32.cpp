// Console terminal on Windows. Keys come from the console's input records:
// waiting on the console input handle sees a waiting key on real consoles and
// under wine alike (the console library's key test does not under wine), and
// doubles as the idle pause, so an idle terminal costs no processor time.
// Each round shows whatever the port holds, then sends every key waiting, so
// a board that never stops talking still gets its keys.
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

// Function and cursor keys: what the console library reports as two codes,
// a prefix (0xE0 for the keys of the separate cursor block, else 0x00) and
// the key's scan code.
bool is_function_or_cursor_key(WORD virtual_key) {
  return (virtual_key >= VK_F1 && virtual_key <= VK_F24) ||
         (virtual_key >= VK_PRIOR && virtual_key <= VK_DOWN) || virtual_key == VK_INSERT ||
         virtual_key == VK_DELETE;
}

// Typed letters go out in UTF-8, as the Linux terminal sends them, whatever
// the console's code page: the console's UTF-16 units, a letter beyond the
// 16-bit range coming as two records (its surrogates), the first held in
// high_surrogate until the second comes.
std::string utf8_of(wchar_t unit, wchar_t& high_surrogate) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_surrogate = unit;
    return "";
  }
  wchar_t units[2] = {high_surrogate, unit};
  const bool pair = high_surrogate != 0 && unit >= 0xDC00 && unit <= 0xDFFF;
  high_surrogate = 0;
  const wchar_t* letter = pair ? units : units + 1;
  const int count = pair ? 2 : 1;
  char bytes[8];
  int size = WideCharToMultiByte(CP_UTF8, 0, letter, count, bytes, sizeof bytes, nullptr, nullptr);
  return size > 0 ? std::string(bytes, size) : "";
}

// The bytes one input record stands for: characters in UTF-8 (Enter is
// CR), function and cursor keys as their two codes, nothing for key releases,
// lone modifier keys, mouse, focus and size events.
std::string key_bytes(const INPUT_RECORD& record, wchar_t& high_surrogate) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return "";
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  std::string one;
  if (key.uChar.UnicodeChar != 0) {
    one = utf8_of(key.uChar.UnicodeChar, high_surrogate);
  } else if (is_function_or_cursor_key(key.wVirtualKeyCode)) {
    char prefix = (key.dwControlKeyState & ENHANCED_KEY) ? '\xE0' : '\0';
    one = std::string(1, prefix) + static_cast<char>(key.wVirtualScanCode);
  }
  std::string bytes;
  for (WORD i = 0; i < key.wRepeatCount; i++) bytes += one;
  return bytes;
}

// Every input record waiting now, as the bytes its keys stand for.
std::string waiting_keys(HANDLE input, wchar_t& high_surrogate) {
  std::string keys;
  INPUT_RECORD record;
  DWORD got = 0;
  while (WaitForSingleObject(input, 0) == WAIT_OBJECT_0 && ReadConsoleInputW(input, &record, 1, &got) && got == 1)
    keys += key_bytes(record, high_surrogate);
  return keys;
}

}  // namespace

bool keyboard_is_terminal() { return _isatty(_fileno(stdin)); }

bool run_terminal_rounds(SerialPort& port, bool, bool& line_open) {
  SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Without a console (input from a file or pipe) there are no keys to send.
  bool has_console = GetConsoleMode(input, &mode) != 0;
  // No echo and no line editing; the interrupt key still reaches the handler.
  if (has_console) SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
  char received[READ_CHUNK];
  bool port_alive = true;
  wchar_t high_surrogate = 0;
  while (!interrupted && port_alive) {
    long got = port.read(received, sizeof received, 0);
    if (got < 0) {
      port_alive = false;
      break;
    }
    for (long k = 0; k < got; k++) _putch(static_cast<unsigned char>(received[k]));
    if (got > 0) line_open = received[got - 1] != '\n';
    std::string keys = has_console ? waiting_keys(input, high_surrogate) : "";
    if (!keys.empty() && !port.write_all(keys.data(), keys.size())) port_alive = false;
    if (got == 0 && keys.empty()) {
      if (has_console)
        WaitForSingleObject(input, 1);
      else
        Sleep(1);
    }
  }
  if (has_console) SetConsoleMode(input, mode);
  return port_alive;
}
