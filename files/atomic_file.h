// Writing a file whole or not at all. The bytes go to a temporary file in the
// target's folder, which takes the target's place only once it is complete,
// so a failed write leaves the old file as it was and no temporary behind.
// A target that exists and is no regular file (a device such as /dev/null)
// cannot be replaced; it is written directly.
#pragma once

#include <cstdio>
#include <string>

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { discard(); }

  // Starts writing for target ("wb"); false when no file could be created
  // (also for a target that is a directory).
  bool open(const std::string& target);
  // The stream to write to; null when not open.
  FILE* stream() const { return stream_; }
  // Closes the file and puts it in the target's place. False when a byte was
  // not written or the replacement failed; nothing is left behind then.
  bool commit();
  // Closes and removes what was written so far; the target stays as it was.
  void discard();

 private:
  FILE* stream_ = nullptr;
  std::string target_;
  std::string temporary_;  // "" when the target itself is written
};

// Platform parts (files_posix.cpp, files_win32.cpp).
// A new empty file in the folder of target, open for writing, with the
// permissions a file created at target would get; its name in temporary.
FILE* create_temporary_beside(const std::string& target, std::string& temporary);
// Renames temporary over target, replacing an existing file.
bool replace_file(const std::string& temporary, const std::string& target);
