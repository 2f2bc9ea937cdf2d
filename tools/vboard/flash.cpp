/*
 * Keeps the flash contents in memory and, once attach has succeeded, in a file as well. attach
 * fills an empty file from memory or loads a full one over it, so it belongs before the first
 * write. After that, write changes memory and then the same offset in the file, whose descriptor
 * stays open until destruction.
 */
#include "flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Flash::~Flash() {
  if (file_ >= 0) close(file_);
}

bool Flash::attach(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = "can't open flash file " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  // A FIFO or device would take or give bytes without keeping them.
  if (!S_ISREG(info.st_mode)) {
    error = "can't open flash file " + path + ": not a regular file";
    close(fd);
    return false;
  }
  size_t size = static_cast<size_t>(info.st_size);
  if (size == 0 && pwrite(fd, memory_.data(), memory_.size(), 0) != static_cast<ssize_t>(memory_.size())) {
    error = "can't write flash file " + path + ": " + std::strerror(errno ? errno : ENOSPC);
    close(fd);
    return false;
  }
  bool loaded = size == 0 || (size == memory_.size() && pread(fd, memory_.data(), size, 0) == static_cast<ssize_t>(size));
  if (!loaded) {
    error = "flash file " + path + " does not hold a flash of " + std::to_string(memory_.size()) +
            " bytes (a file of another board type?)";
    close(fd);
    return false;
  }
  // Set only when all checks have passed; after a failed attach, writes go to memory alone.
  file_ = fd;
  return true;
}

// A write the file refused is reported, so the boot loader can answer it as failed.
bool Flash::write(size_t address, const uint8_t* bytes, size_t count) {
  // Subtracting avoids the overflow that address + count could have.
  if (address > memory_.size() || count > memory_.size() - address) return false;
  std::memcpy(memory_.data() + address, bytes, count);
  return file_ < 0 || pwrite(file_, bytes, count, static_cast<off_t>(address)) == static_cast<ssize_t>(count);
}
