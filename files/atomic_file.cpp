#include "atomic_file.h"

#include <sys/stat.h>

#include <cstdio>

bool AtomicFile::open(const std::string& target) {
  discard();
  target_ = target;
  struct stat status;
  bool exists = stat(target.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) return false;
  if (exists && !S_ISREG(status.st_mode)) {
    stream_ = std::fopen(target.c_str(), "wb");
    return stream_ != nullptr;
  }
  stream_ = create_temporary_beside(target, temporary_);
  return stream_ != nullptr;
}

bool AtomicFile::commit() {
  if (!stream_) return false;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  if (temporary_.empty()) return written;
  if (written && replace_file(temporary_, target_)) {
    temporary_.clear();
    return true;
  }
  std::remove(temporary_.c_str());
  temporary_.clear();
  return false;
}

void AtomicFile::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}
