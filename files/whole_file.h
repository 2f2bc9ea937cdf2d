// Reading a regular file whole, in as few reads as its size allows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "status.h"

// The bytes of the regular file at path. A failure gives the system's reason
// ("not a regular file" for a folder or a device); read_failed, when given,
// tells a file that failed part way (its bytes are lost) from one that could
// not be opened.
Status read_whole_file(const std::string& path, std::string& bytes, bool* read_failed = nullptr);

// A file's bytes held for as long as this lives. A large file is mapped
// into memory where the system can (POSIX): taking fresh memory for its
// bytes page by page costs more than reading it. The view is a snapshot only
// as long as nobody shortens the file meanwhile, as with any mapped input.
// Reasons as read_whole_file gives them.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  Status read(const std::string& path, bool* read_failed = nullptr);
  std::string_view view() const;

 private:
  void release();

  std::string small_;               // a file read into memory
  const char* mapped_ = nullptr;    // or a large file mapped
  size_t mapped_size_ = 0;
};
