#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit_data.h"

namespace {

// The size the file has now, or 0 when it cannot tell: only a first guess,
// since the file may still grow or shrink while it is read.
size_t size_of(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  std::rewind(file);
  return size > 0 ? static_cast<size_t>(size) : 0;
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

}  // namespace

Status read_whole_file(const std::string& path, std::string& bytes, bool* read_failed) {
  if (read_failed) *read_failed = false;
  const std::string problem = regular_file_problem(path);
  if (!problem.empty()) return Status::failure(problem);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Status::failure(std::strerror(errno));
  const bool complete = read_all(file, bytes);
  const std::string reason = complete ? "" : std::strerror(errno);
  std::fclose(file);
  if (complete) return Status::success();
  if (read_failed) *read_failed = true;
  bytes.clear();
  return Status::failure(reason);
}
