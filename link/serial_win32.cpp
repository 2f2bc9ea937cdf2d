// Serial layer over the Windows serial port API: the device path "\\.\" and
// the port name, a device control record and a time-out record per read. A
// POSIX build uses serial_posix.cpp behind the same header instead.
#include <windows.h>

#include <cstdlib>

#include "serial.h"

namespace {

HANDLE port_handle = INVALID_HANDLE_VALUE;
// Filled from the driver at open; each read sets its own total constant.
COMMTIMEOUTS timeouts;
std::string last_error;

bool is_number(const std::string& text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string system_message(DWORD error) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = text ? text : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

bool supported_rate(int baud) {
  return baud == 9600 || baud == 19200 || baud == 38400 || baud == 57600 || baud == 115200;
}

// Raw 8N1, no flow control of any kind, DTR raised while open, RTS low; the
// XON/XOFF limits and characters stay as the driver has them.
void apply_line_settings(DCB& settings, int baud) {
  settings.BaudRate = static_cast<DWORD>(baud);
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fDsrSensitivity = FALSE;
  settings.fTXContinueOnXoff = TRUE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fErrorChar = FALSE;
  settings.fNull = FALSE;
  settings.fRtsControl = RTS_CONTROL_DISABLE;
  settings.fAbortOnError = FALSE;
}

}  // namespace

// The device namespace prefix makes ports above COM9 work; a bare number n is COMn.
std::string serial_device_path(const std::string& port_name) {
  return "\\\\.\\" + (is_number(port_name) ? "COM" + port_name : port_name);
}

const std::string& serial_last_error() { return last_error; }

int serial_open(const char* port_name, int baud) {
  last_error.clear();
  if (!supported_rate(baud)) {
    last_error = "unsupported baud rate " + std::to_string(baud) +
                 " (9600, 19200, 38400, 57600 and 115200 are possible)";
    return 0;
  }
  std::string path = serial_device_path(port_name);
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    last_error = std::string("can't open serial port ") + port_name + ": " +
                 (error == ERROR_ACCESS_DENIED ? "in use by another program, or access denied"
                                               : system_message(error));
    return 0;
  }
  DCB settings = {};
  settings.DCBlength = sizeof settings;
  GetCommState(handle, &settings);
  apply_line_settings(settings, baud);
  SetCommState(handle, &settings);
  GetCommTimeouts(handle, &timeouts);
  // With these two at all ones, a read returns at once when a byte waits,
  // otherwise when one arrives, and gives up after the total constant.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  port_handle = handle;
  return 1;
}

void serial_close() {
  if (port_handle == INVALID_HANDLE_VALUE) return;
  CloseHandle(port_handle);
  port_handle = INVALID_HANDLE_VALUE;
}

int serial_write(const void* bytes, size_t count) {
  DWORD written = 0;
  BOOL done = WriteFile(port_handle, bytes, static_cast<DWORD>(count), &written, nullptr);
  return done && written == count ? 1 : 0;
}

int serial_read_byte(int timeout_seconds) {
  // A poll uses the setting documented as "return at once with what is
  // there" (interval all ones, multiplier and constant 0): all ones with a
  // zero constant may wait for a byte on real drivers.
  timeouts.ReadTotalTimeoutMultiplier = timeout_seconds > 0 ? MAXDWORD : 0;
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_seconds) * 1000;
  SetCommTimeouts(port_handle, &timeouts);
  unsigned char byte;
  DWORD got = 0;
  if (!ReadFile(port_handle, &byte, 1, &got, nullptr) || got != 1) return -1;
  return byte;
}

void serial_reset_pulse() {
  EscapeCommFunction(port_handle, SETDTR);
  Sleep(100);
  EscapeCommFunction(port_handle, CLRDTR);
  Sleep(100);
}
