// The POSIX side of the kit's files: the program's path from the kernel's
// link to it, temporary files made by mkstemp, flushed by fsync and replaced
// by rename.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "kit_data.h"
#include "output_platform.h"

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

Status create_temporary(const std::string& target, const std::string& prefix, int& descriptor,
                        std::string& temporary) {
  std::string folder = target.find('/') == std::string::npos ? "." : directory_of(target);
  if (folder.empty()) folder = "/";
  std::string pattern = path_join(folder, prefix + std::to_string(getpid()) + "-XXXXXX");
  descriptor = mkstemp(&pattern[0]);
  if (descriptor < 0) return Status::failure(system_reason());
  if (fchmod(descriptor, permissions_for(target)) != 0) {
    Status failed = Status::failure(system_reason());
    close(descriptor);
    unlink(pattern.c_str());
    return failed;
  }
  temporary = pattern;
  return Status::success();
}

Status open_for_writing(const std::string& path, int& descriptor) {
  descriptor = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  return descriptor < 0 ? Status::failure(system_reason()) : Status::success();
}

Status write_bytes(int descriptor, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Status::failure(count < 0 ? system_reason() : std::strerror(ENOSPC));
    done += static_cast<size_t>(count);
  }
  return Status::success();
}

void start_flush(int descriptor) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);  // a head start only: flush_to_disk waits
#else
  (void)descriptor;
#endif
}

Status flush_to_disk(int descriptor) {
  return fsync(descriptor) == 0 ? Status::success() : Status::failure(system_reason());
}

Status close_file(int descriptor) {
  return close(descriptor) == 0 ? Status::success() : Status::failure(system_reason());
}

Status move_into_place(const std::string& temporary, const std::string& target) {
  return std::rename(temporary.c_str(), target.c_str()) == 0 ? Status::success()
                                                             : Status::failure(system_reason());
}

bool link_file(const std::string& existing, const std::string& second_name) {
  return link(existing.c_str(), second_name.c_str()) == 0;
}

// Some file systems cannot flush a folder (EINVAL); the renames stand either way.
void flush_folder(const std::string& folder) {
  int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

int current_process_id() { return static_cast<int>(getpid()); }

bool process_exists(int process_id) { return kill(process_id, 0) == 0 || errno != ESRCH; }

std::string system_reason() { return std::strerror(errno); }
