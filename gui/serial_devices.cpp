/*
 * Gathers the device paths by scanning fixed folders for entries whose names start with a prefix,
 * and returns them as one sorted list.
 */
#include "serial_devices.h"

#include <algorithm>
#include <filesystem>

namespace {

void add_entries(const char* folder, const std::string& prefix, std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A folder that is missing or unreadable sets error instead of throwing, so it simply adds
  // nothing.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) paths.push_back(it->path().string());
  }
}

}  // namespace

std::vector<std::string> present_serial_devices() {
  std::vector<std::string> paths;
  add_entries("/dev", "ttyUSB", paths);
  add_entries("/dev", "ttyACM", paths);
  add_entries("/dev/serial/by-id", "", paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}
