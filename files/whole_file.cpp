#include "whole_file.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit_data.h"

namespace {

// From this size a file is mapped instead of read: taking fresh memory for
// its bytes page by page costs more than the read itself.
constexpr size_t LARGE_FILE = size_t{1} << 20;

// The size the file has now, or 0 when it cannot tell: only a first guess,
// since the file may still grow or shrink while it is read.
size_t size_of(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  std::rewind(file);
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// The first size bytes of the open file, mapped read-only; null where the
// system cannot map it.
char* map_file(std::FILE* file, size_t size) {
#ifdef _WIN32
  (void)file;
  (void)size;
  return nullptr;
#else
#ifdef MAP_POPULATE
  const int flags = MAP_PRIVATE | MAP_POPULATE;  // the pages at once, not one fault each
#else
  const int flags = MAP_PRIVATE;
#endif
  void* memory = mmap(nullptr, size, PROT_READ, flags, fileno(file), 0);
  return memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
#endif
}

void unmap_file(const char* memory, size_t size) {
#ifndef _WIN32
  if (memory) munmap(const_cast<char*>(memory), size);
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
  unmap_file(mapped_, mapped_size_);
  mapped_ = nullptr;
  mapped_size_ = 0;
  small_.clear();
}

std::string_view FileBytes::view() const {
  return mapped_ ? std::string_view(mapped_, mapped_size_) : std::string_view(small_);
}

// A file that cannot be mapped is read: the mapping is only the fast way.
Status FileBytes::read(const std::string& path, bool* read_failed) {
  release();
  if (read_failed) *read_failed = false;
  Status opened = Status::success();
  std::FILE* file = open_regular(path, opened);
  if (!file) return opened;
  const size_t size = size_of(file);
  if (size >= LARGE_FILE) mapped_ = map_file(file, size);
  mapped_size_ = mapped_ ? size : 0;
  const bool complete = mapped_ || read_all(file, small_);
  const std::string reason = complete ? "" : std::strerror(errno);
  std::fclose(file);
  if (complete) return Status::success();
  release();
  if (read_failed) *read_failed = true;
  return Status::failure(reason);
}
