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

// The stable names under /dev/serial/by-id, as this system writes them, each
// with the device its link leads to (udev makes the links relative).
void add_stable_names(const fs::path& root, std::vector<SerialPortEntry>& ports) {
  const fs::path system_folder = "/dev/serial/by-id";
  const fs::path folder = root / "dev" / "serial" / "by-id";
  for (const std::string& name : names_in(folder, "")) {
    std::error_code error;
    fs::path target = fs::read_symlink(folder / name, error);
    std::string device;
    if (!error) device = (system_folder / target).lexically_normal().string();
    ports.push_back({(system_folder / name).string(), device});
  }
}

}  // namespace

std::vector<SerialPortEntry> list_serial_ports(const std::string& root) {
  std::vector<SerialPortEntry> ports;
  add_stable_names(root, ports);
  const fs::path dev = fs::path(root) / "dev";
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : names_in(dev, prefix)) ports.push_back({"/dev/" + name, ""});
  const fs::path sys_tty = fs::path(root) / "sys" / "class" / "tty";
  for (const std::string& name : names_in(dev, "ttyS"))
    if (has_uart(sys_tty / name)) ports.push_back({"/dev/" + name, ""});
  return ports;
}
