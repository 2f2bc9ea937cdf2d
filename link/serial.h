// Serial port: one open port per SerialPort object, closed when the object
// goes. Everything platform-specific about ports lives behind this header,
// in serial_posix.cpp or serial_win32.cpp, whichever the build chose;
// serial.cpp holds what both share.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "byte_line.h"

class SerialPort : public ByteLine {
 public:
  SerialPort();
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the named port at one of 9600, 19200, 38400, 57600, 115200 baud with
  // raw 8N1 settings, no flow control, DTR raised and RTS low; a port already
  // open in this object is closed first. False on failure, with error() saying why.
  bool open(const std::string& port_name, int baud);
  // Lets the bytes written leave, then closes; nothing happens when closed.
  void close();
  bool is_open() const;

  // Waits up to timeout_ms (0: never waits) for the first byte, then takes
  // whatever else has arrived, up to count. The number of bytes read; 0 when
  // none came in time; -1 when the line hung up or the read failed (error()).
  long read(void* buffer, size_t count, int timeout_ms) override;
  // Writes every byte, waiting for room as long as it takes. False when the
  // line hung up or the write failed (error()).
  bool write_all(const void* bytes, size_t count) override;
  // Writes what the port accepts now, without waiting: the count written, -1
  // on failure (error()).
  long write_some(const void* bytes, size_t count);
  // DTR high for 100 ms, then low for 100 ms.
  void reset_pulse() override;
  // Waits until every byte written has left.
  void drain();

  // Why the last failing call failed, in words fit for the user.
  const std::string& error() const override { return error_; }
#ifndef _WIN32
  // The open port's descriptor (-1 when closed), so that a caller can wait in
  // poll() on the port and other input together.
  int fd() const;
#endif

 private:
  // Waits until the port takes more bytes; false with error() when it never will.
  bool wait_writable();

  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string error_;
};

// The device a port name stands for. POSIX: a name with "/" is a path, "COMn"
// and a bare number n stand for /dev/ttyS(n-1), any other name lies under
// /dev. Windows: "\\.\" and the name ("COMn" for a bare number n).
std::string serial_device_path(const std::string& port_name);
// The port as messages name it: the name, and on POSIX the device in
// brackets when the name stands for another path ("COM1 (/dev/ttyS0)").
std::string serial_port_label(const std::string& port_name);
