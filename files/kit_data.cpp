/*
 * Splits and joins paths purely as text, and asks the disk only through one stat call whose
 * outcome comes back as a reason, empty for a regular file. Candidate places are gathered without
 * duplicates, then searched in the order they were added.
 */
#include "kit_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

#ifdef _WIN32
constexpr const char* SEPARATORS = "\\/";
constexpr char SEPARATOR = '\\';
#else
constexpr const char* SEPARATORS = "/";
constexpr char SEPARATOR = '/';
#endif

}  // namespace

std::string directory_of(const std::string& path) {
  size_t separator = path.find_last_of(SEPARATORS);
  // A separator at index 0 also gives "": "/zorvbasic" has the folder "", which path_join turns
  // back into a path from the root.
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string name_of(const std::string& path) {
  size_t separator = path.find_last_of(SEPARATORS);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string path_join(const std::string& directory, const std::string& name) {
  return directory + SEPARATOR + name;
}

std::string kit_data_dir(const std::string& program) {
  if (program.empty()) return "";
  // The inner call drops the program's name, the outer one its folder: "/opt/kit/bin/zorvbasic"
  // becomes "/opt/kit/bin", then "/opt/kit".
  std::string kit = directory_of(directory_of(program));
  return path_join(path_join(kit, "share"), "zorvbasic");
}

std::string configured_data_dir() { return ZORV_DATA_DIR; }

bool is_regular_file(const std::string& path) { return regular_file_problem(path).empty(); }

std::string regular_file_problem(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link to a regular file passes.
  if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
  return S_ISREG(status.st_mode) ? "" : "not a regular file";
}

void add_place(std::vector<std::string>& places, const std::string& place) {
  // Compared as text: "a" and "a/" count as two places.
  for (const std::string& known : places)
    if (known == place) return;
  places.push_back(place);
}

std::string first_regular_file(const std::vector<std::string>& places) {
  for (const std::string& place : places)
    if (is_regular_file(place)) return place;
  return "";
}

std::string list_places(const std::vector<std::string>& places) {
  std::string list;
  for (const std::string& place : places) list += (list.empty() ? "" : ", ") + place;
  return list;
}
