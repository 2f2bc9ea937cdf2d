#include <windows.h>

#include "command_answer.h"

namespace {

std::wstring wide_text(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], size);
  return wide;
}

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A console takes the letters; a file or pipe takes the bytes with the line
// ends a Windows console program writes.
bool write_to(HANDLE output, const std::string& text) {
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode)) {
    const std::wstring wide = wide_text(text);
    DWORD written = 0;
    return WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0 &&
           written == wide.size();
  }
  std::string bytes;
  for (char c : text) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  DWORD written = 0;
  return WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
         written == bytes.size();
}

// The console of the program that started this one, or none.
HANDLE parent_console() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int show_command_answer(const std::string& text) {
  // A handle the program was started with may lead nowhere (a closed
  // descriptor under wine): then the console or the box shows the text.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (usable(output) && write_to(output, text)) return 0;
  HANDLE console = parent_console();
  if (console != INVALID_HANDLE_VALUE) {
    const bool written = write_to(console, text);
    CloseHandle(console);
    return written ? 0 : 1;
  }
  return MessageBoxW(nullptr, wide_text(text).c_str(), L"zorvbasicw", MB_OK | MB_ICONINFORMATION) != 0 ? 0 : 1;
}
