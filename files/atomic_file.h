// Writing files whole or not at all. The bytes go to temporary files in the
// targets' folders, which take the targets' places only once all are
// complete, so a failed write leaves the old files as they were and no
// temporary behind.
#pragma once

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
// held together against termination signals, the old targets kept under a
// second name until all are done, to be put back when one fails) and flushes
// their folders. On any failure every target is left byte for byte as it was
// and no temporary remains; the reason names the file and says the system's reason. A target
// that exists and is no regular file (a device) is written directly, after
// the temporaries are complete; a folder in a target's place is refused.
// Temporaries are ".zorv-HHHHHHHH-PID-XXXXXX" (see output_platform.h);
// termination signals remove them (pending_temporaries.h), and stale ones of
// the same target left by a killed process are removed here first.
Status write_all_or_none(const std::vector<FileOutput>& outputs, OutputFailure* failure = nullptr);
