#include "wine_prefix.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace winetest {

WinePrefix::WinePrefix() {
  setenv("WINEPREFIX", dir_.path().c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  // Unix names and arguments in UTF-8 whatever the machine's locale, so
  // that wine maps the same letters each run (its ANSI code page is 1252).
  setenv("LANG", "C.UTF-8", 1);
  // The first start of a prefix sets it up, which takes long on a busy machine.
  testsupport::RunOptions options;
  options.timeout_ms = 600000;
  testsupport::ProcessResult boot = testsupport::run_process({WINE, "wineboot", "--init"}, options);
  testsupport::run_process({WINESERVER, "--wait"}, options);
  if (boot.exit_status != 0) throw std::runtime_error("wineboot failed: " + boot.err);
}

WinePrefix::~WinePrefix() { testsupport::run_process({WINESERVER, "--kill"}); }

void WinePrefix::map_port(int number, const std::string& device) const {
  std::string link = path() + "/dosdevices/com" + std::to_string(number);
  unlink(link.c_str());
  if (symlink(device.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot map " + link);
}

testsupport::ProcessResult WinePrefix::run(const std::vector<std::string>& argv,
                                           testsupport::RunOptions options) const {
  std::vector<std::string> command = {WINE};
  command.insert(command.end(), argv.begin(), argv.end());
  if (options.timeout_ms < 300000) options.timeout_ms = 300000;
  return testsupport::run_process(command, options);
}

std::string windows_path(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

std::string windows_program(const std::string& relative_path) {
  return std::string(WINDOWS_BUILD) + "/" + relative_path;
}

}  // namespace winetest
