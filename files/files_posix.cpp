// The POSIX side of the kit's files: the program's path from the kernel's
// link to it, temporary files made by mkstemp and replaced by rename.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "atomic_file.h"
#include "kit_data.h"

namespace {

// What a new file at target would get: an existing file's permissions are
// kept, a new one gets the usual ones less the process's umask.
mode_t permissions_for(const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string program_path() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", &buffer[0], buffer.size());
    if (length < 0) return "";
    if (static_cast<size_t>(length) < buffer.size()) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 2);
  }
}

FILE* create_temporary_beside(const std::string& target, std::string& temporary) {
  std::string folder = target.find('/') == std::string::npos ? "." : directory_of(target);
  // A hidden name, so that a listing of the folder during the write shows only the old file.
  std::string pattern = path_join(folder, "." + name_of(target) + ".XXXXXX");
  int descriptor = mkstemp(&pattern[0]);
  if (descriptor < 0) return nullptr;
  FILE* stream = nullptr;
  if (fchmod(descriptor, permissions_for(target)) == 0) stream = fdopen(descriptor, "wb");
  if (!stream) {
    close(descriptor);
    unlink(pattern.c_str());
    return nullptr;
  }
  temporary = pattern;
  return stream;
}

bool replace_file(const std::string& temporary, const std::string& target) {
  return std::rename(temporary.c_str(), target.c_str()) == 0;
}
