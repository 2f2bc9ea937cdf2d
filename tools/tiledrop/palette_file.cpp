// Palette lookup. The program's own directory comes from the running
// executable, so a build tree and an installed kit both find their palette.
#include "palette_file.h"

#include <sys/stat.h>
#ifdef __linux__
#include <unistd.h>
#endif

#include <vector>

const char* const DEFAULT_PALETTE_NAME = "kvx_default_NTSC_palette_192x1.bmp";

namespace {

std::string program_directory() {
#ifdef __linux__
  std::vector<char> path(4096);
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "";
  std::string exe(path.data(), static_cast<size_t>(length));
  return exe.substr(0, exe.rfind('/'));
#else
  return "";
#endif
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string find_palette_file(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string beside_program = program_directory();
  std::vector<std::string> candidates;
  if (!beside_program.empty()) candidates.push_back(beside_program + "/" + name);
  candidates.push_back(name);
  candidates.push_back(std::string(ZORV_DATA_DIR) + "/" + name);
  for (const std::string& candidate : candidates)
    if (is_regular_file(candidate)) return candidate;
  return name;
}
