// A wine prefix of its own for a test process: made in a temporary folder,
// named in the environment (WINEPREFIX, WINEDEBUG=-all) so that every
// program the test starts uses it, and stopped and removed at the end.
#pragma once

#include <string>
#include <vector>

#include "process.h"

namespace winetest {

class WinePrefix {
 public:
  WinePrefix();   // sets the environment and starts the prefix (generously timed)
  ~WinePrefix();  // stops its wineserver
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  const std::string& path() const { return dir_.path(); }
  // Makes COMn a name for a Linux device, such as a vboard's pseudo-terminal.
  void map_port(int number, const std::string& device) const;
  // Runs a Windows program (a Linux path) under wine.
  testsupport::ProcessResult run(const std::vector<std::string>& argv,
                                 testsupport::RunOptions options = testsupport::RunOptions()) const;

 private:
  testsupport::TempDir dir_;
};

// The Windows name of a Linux path (wine's Z: drive is the Linux root).
std::string windows_path(const std::string& path);
// A program of the Windows cross-build tree, by its path inside it.
std::string windows_program(const std::string& relative_path);

}  // namespace winetest
