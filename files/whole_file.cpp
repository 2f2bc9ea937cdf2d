#include "whole_file.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit_data.h"

namespace {

// From this size a file is held in a mapping of its own: a large page's
// worth, where large pages start to pay.
constexpr size_t LARGE_FILE = size_t{2} << 20;

// The size the file has now, or 0 when it cannot tell: only a first guess,
// since the file may still grow or shrink while it is read.
size_t size_of(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  std::rewind(file);
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// Memory for size bytes that the system may back with large pages; null
// where it cannot give such memory.
char* map_large(size_t size) {
#ifdef _WIN32
  (void)size;
  return nullptr;
#else
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(memory, size, MADV_HUGEPAGE);  // only advice: without it the pages stay small
#endif
  return static_cast<char*>(memory);
#endif
}

void unmap_large(char* memory, size_t size) {
#ifndef _WIN32
  if (memory) munmap(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

// Reads into bytes, sized to the file's size at first and grown while more
// comes, so that a file is read straight into its place.
bool read_all(std::FILE* file, std::string& bytes) {
  size_t filled = 0;
  bytes.resize(size_of(file) + 1);  // one more byte sees the end in the same read
  for (;;) {
    filled += std::fread(&bytes[filled], 1, bytes.size() - filled, file);
    if (filled < bytes.size()) break;
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  return std::ferror(file) == 0;
}

std::FILE* open_regular(const std::string& path, Status& status) {
  const std::string problem = regular_file_problem(path);
  if (!problem.empty()) {
    status = Status::failure(problem);
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  status = file ? Status::success() : Status::failure(std::strerror(errno));
  return file;
}

}  // namespace

Status read_whole_file(const std::string& path, std::string& bytes, bool* read_failed) {
  if (read_failed) *read_failed = false;
  Status opened = Status::success();
  std::FILE* file = open_regular(path, opened);
  if (!file) return opened;
  const bool complete = read_all(file, bytes);
  const std::string reason = complete ? "" : std::strerror(errno);
  std::fclose(file);
  if (complete) return Status::success();
  if (read_failed) *read_failed = true;
  bytes.clear();
  return Status::failure(reason);
}

FileBytes::~FileBytes() { release(); }

void FileBytes::release() {
  unmap_large(large_, large_room_);
  large_ = nullptr;
  large_room_ = large_size_ = 0;
  small_.clear();
}

std::string_view FileBytes::view() const {
  return large_ ? std::string_view(large_, large_size_) : std::string_view(small_);
}

// A file that fills its large room (it grew while it was read) or gets no
// mapping is read as a small one: the large room is only the fast way.
Status FileBytes::read(const std::string& path, bool* read_failed) {
  release();
  if (read_failed) *read_failed = false;
  Status opened = Status::success();
  std::FILE* file = open_regular(path, opened);
  if (!file) return opened;
  const size_t size = size_of(file);
  if (size >= LARGE_FILE) {
    large_room_ = (size + LARGE_FILE) & ~(LARGE_FILE - 1);  // at least a byte more: the end is seen
    large_ = map_large(large_room_);
  }
  bool complete;
  if (large_) {
    large_size_ = std::fread(large_, 1, large_room_, file);
    complete = std::ferror(file) == 0;
    if (complete && large_size_ == large_room_) {
      release();
      complete = read_all(file, small_);
    }
  } else {
    complete = read_all(file, small_);
  }
  const std::string reason = complete ? "" : std::strerror(errno);
  std::fclose(file);
  if (complete) return Status::success();
  release();
  if (read_failed) *read_failed = true;
  return Status::failure(reason);
}
