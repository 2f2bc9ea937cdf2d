// Serial devices present on this computer, for the Port menu: USB adapters
// and boards (/dev/ttyUSB*, /dev/ttyACM*) and their stable names under
// /dev/serial/by-id. The COM names alone rarely match anything on Linux.
#pragma once

#include <string>
#include <vector>

// Sorted device paths; empty where the system has none (or no such folders).
std::vector<std::string> present_serial_devices();
