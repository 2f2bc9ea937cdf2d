// Writing a file whole or not at all. The bytes go to a temporary file in the
// target's folder, which takes the target's place only once it is complete,
// so a failed write leaves the old file as it was and no temporary behind.
// A target that exists and is no regular file (a device such as /dev/null)
// cannot be replaced; it is written directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "status.h"

// One file of a group that is written whole or not at all.
struct FileOutput {
  std::string path;
  std::string bytes;
};

enum class OutputStage { CREATE, WRITE, REPLACE };

// Which output failed, and while doing what.
struct OutputFailure {
  size_t index = 0;
  OutputStage stage = OutputStage::CREATE;
};

// Writes every output to a temporary beside its target, flushes each to the
// disk, and only when all are complete renames them into place (the renames
// held together against termination signals) and flushes their folders. On
// any failure every target is left byte for byte as it was and no temporary
// remains; the reason names the file and says the system's reason. A target
// that exists and is no regular file (a device) is written directly, after
// the temporaries are complete; a folder in a target's place is refused.
// Temporaries are ".zorv-HHHHHHHH-PID-XXXXXX" (see output_platform.h);
// termination signals remove them (pending_temporaries.h), and stale ones of
// the same target left by a killed process are removed here first.
Status write_all_or_none(const std::vector<FileOutput>& outputs, OutputFailure* failure = nullptr);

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
