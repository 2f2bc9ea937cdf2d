// Serial layer: the one open port of the process, behind five operations.
// Everything platform-specific about ports lives in this layer's .cpp files.
#pragma once

#include <cstddef>
#include <string>

// Opens the named port at one of 9600, 19200, 38400, 57600, 115200 baud with
// raw 8N1 settings, no flow control, DTR raised and RTS low. 1 on success, 0 on failure.
int serial_open(const char* port_name, int baud);
void serial_close();
// 1 when every byte was written, else 0.
int serial_write(const void* bytes, size_t count);
// One byte 0..255, or -1 when none came within timeout_seconds (0: poll, never waits).
int serial_read_byte(int timeout_seconds);
// DTR high for 100 ms, then low for 100 ms.
void serial_reset_pulse();

// The device a port name stands for. POSIX: a name with "/" is a path, "COMn"
// and a bare number n stand for /dev/ttyS(n-1), any other name lies under
// /dev. Windows: "\\.\" and the name ("COMn" for a bare number n).
std::string serial_device_path(const std::string& port_name);
#ifndef _WIN32
// The open port's descriptor (-1 when closed), so that a caller can wait in
// poll() on the port and other input together instead of polling in a loop.
int serial_poll_fd();
#endif

// Why the last serial_open failed, in words fit for the user ("" when it did not fail).
const std::string& serial_last_error();
