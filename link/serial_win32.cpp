// Serial port over the Windows serial port API: the device path "\\.\" and
// the port name, a device control record and a time-out record per read. A
// POSIX build uses serial_posix.cpp behind the same header instead.
#include <windows.h>

#include <cstdlib>

#include "serial.h"

struct SerialPort::Handle {
  HANDLE port = INVALID_HANDLE_VALUE;
  // Filled from the driver at open; each read sets its own total constant.
  COMMTIMEOUTS timeouts;
};

namespace {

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

std::string serial_port_label(const std::string& port_name) { return port_name; }

SerialPort::SerialPort() : handle_(new Handle) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::is_open() const { return handle_->port != INVALID_HANDLE_VALUE; }

bool SerialPort::open(const std::string& port_name, int baud) {
  close();
  error_.clear();
  if (!supported_rate(baud)) {
    error_ = "unsupported baud rate " + std::to_string(baud) +
             " (9600, 19200, 38400, 57600 and 115200 are possible)";
    return false;
  }
  std::string path = serial_device_path(port_name);
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    error_ = "can't open serial port " + port_name + ": " +
             (error == ERROR_ACCESS_DENIED ? "in use by another program, or access denied"
                                           : system_message(error));
    return false;
  }
  DCB settings = {};
  settings.DCBlength = sizeof settings;
  GetCommState(handle, &settings);
  apply_line_settings(settings, baud);
  SetCommState(handle, &settings);
  COMMTIMEOUTS& timeouts = handle_->timeouts;
  GetCommTimeouts(handle, &timeouts);
  // With these two at all ones, a read returns at once when a byte waits,
  // otherwise when one arrives, and gives up after the total constant.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  handle_->port = handle;
  return true;
}

void SerialPort::close() {
  if (handle_->port == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_->port);
  handle_->port = INVALID_HANDLE_VALUE;
}

long SerialPort::read(void* buffer, size_t count, int timeout_ms) {
  handle_->timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
  SetCommTimeouts(handle_->port, &handle_->timeouts);
  DWORD got = 0;
  if (!ReadFile(handle_->port, buffer, static_cast<DWORD>(count), &got, nullptr)) {
    error_ = system_message(GetLastError());
    return -1;
  }
  return static_cast<long>(got);
}

// Writes are synchronous here: what the driver takes is all written.
long SerialPort::write_some(const void* bytes, size_t count) {
  DWORD written = 0;
  if (!WriteFile(handle_->port, bytes, static_cast<DWORD>(count), &written, nullptr)) {
    error_ = system_message(GetLastError());
    return -1;
  }
  return static_cast<long>(written);
}

// A synchronous write that took nothing ran into the driver's write time-out.
bool SerialPort::wait_writable() {
  error_ = "write timed out";
  return false;
}

void SerialPort::reset_pulse() {
  EscapeCommFunction(handle_->port, SETDTR);
  Sleep(100);
  EscapeCommFunction(handle_->port, CLRDTR);
  Sleep(100);
}

void SerialPort::drain() { FlushFileBuffers(handle_->port); }
