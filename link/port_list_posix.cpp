// Serial ports as the kernel shows them: device nodes under /dev, and sysfs
// for whether a ttyS port has a real UART.
#include "port_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Names in `folder` that begin with `prefix`, in numeric order.
std::vector<std::string> names_in(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), port_name_less);
  return names;
}

// The 8250 driver makes an entry for every legacy port slot; a slot without
// a UART reports type 0 (unknown). Drivers without that file list only ports
// they have.
bool has_uart(const fs::path& sys_tty) {
  std::ifstream type_file(sys_tty / "type");
  if (!type_file) {
    std::error_code error;
    return fs::exists(sys_tty / "device", error);
  }
  int type = 0;
  return (type_file >> type) && type != 0;
}

}  // namespace

std::vector<SerialPortEntry> list_serial_ports(const std::string& root) {
  const fs::path dev = fs::path(root) / "dev";
  const fs::path by_id = dev / "serial" / "by-id";
  const fs::path system_by_id = "/dev/serial/by-id";
  std::vector<SerialPortEntry> ports;
  for (const std::string& name : names_in(by_id, "")) {
    std::error_code error;
    fs::path target = fs::read_symlink(by_id / name, error);
    std::string device;
    if (!error) device = (target.is_absolute() ? target : (system_by_id / target)).lexically_normal().string();
    ports.push_back({(system_by_id / name).string(), device});
  }
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : names_in(dev, prefix)) ports.push_back({"/dev/" + name, ""});
  const fs::path sys_tty = fs::path(root) / "sys" / "class" / "tty";
  for (const std::string& name : names_in(dev, "ttyS"))
    if (has_uart(sys_tty / name)) ports.push_back({"/dev/" + name, ""});
  return ports;
}
