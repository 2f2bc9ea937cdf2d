// The serial ports present on this computer, for `zorvbasic -l` and the
// window's Port menu: what a board may be on, in the order a user looks for it.
#pragma once

#include <string>
#include <vector>

struct SerialPortEntry {
  std::string name;    // what to give as the port: a device path, or COMn on Windows
  std::string device;  // the device a stable name leads to; "" when the name is the device
};

// POSIX: the names under /dev/serial/by-id with their devices, then
// /dev/ttyUSB*, /dev/ttyACM* and the /dev/ttyS* ports that have a UART behind
// them (sysfs tells; a PC's unused ttyS entries are left out), each group in
// numeric order. `root` is the directory holding dev/ and sys/: "/" for this
// system, a fake tree in tests; the names come back as this system writes them.
// Windows: the COM ports the system reports, with their kernel devices; `root`
// is not used there.
std::vector<SerialPortEntry> list_serial_ports(const std::string& root = "/");

// "a2" before "a10": digit runs compare by their value.
bool port_name_less(const std::string& left, const std::string& right);
