// One transaction for a group of outputs: every file is written completely to
// a temporary beside its target and flushed to the disk before any of them
// takes its target's place; the renames then run together, and the folders
// are flushed after them. Each existing target keeps a second name (a hard
// link) until all renames are done, so that a rename that fails halfway can
// put the earlier targets back.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "atomic_file.h"
#include "kit_data.h"
#include "output_platform.h"
#include "pending_temporaries.h"

namespace {

// What the write-fault hook asks for: ZORV_WRITE_FAULT=nospace:SUFFIX makes
// the write of every output whose path ends in SUFFIX fail halfway as on a
// full disk; norename:SUFFIX makes its rename fail (as a target another
// program holds open on Windows does); stop stops the process (SIGSTOP) once
// every temporary is complete, before the renames. Tests use it to reach the
// states a full disk or a signal at the worst moment would leave.
struct WriteFault {
  std::string full_suffix;
  std::string unrenamable_suffix;
  bool stop_before_renames = false;
};

std::string after(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0 ? text.substr(start.size()) : "";
}

WriteFault write_fault() {
  WriteFault fault;
  const char* setting = std::getenv("ZORV_WRITE_FAULT");
  if (!setting) return fault;
  fault.full_suffix = after(setting, "nospace:");
  fault.unrenamable_suffix = after(setting, "norename:");
  fault.stop_before_renames = std::string(setting) == "stop";
  return fault;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return !suffix.empty() && text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string folder_of(const std::string& target) {
  std::string folder = directory_of(target);
  if (!folder.empty()) return folder;
  return target.find('/') == 0 ? "/" : ".";
}

// FNV-1a: a short name for the target that the next compile finds again.
std::string temporary_prefix(const std::string& target) {
  uint32_t hash = 2166136261u;
  for (unsigned char byte : name_of(target)) hash = (hash ^ byte) * 16777619u;
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return ".zorv-" + std::string(text) + "-";
}

// Temporaries of these targets whose process no longer runs: left by a
// SIGKILL or a power cut. Each folder is read once for all its targets.
void remove_stale_temporaries(const std::vector<FileOutput>& outputs) {
  std::map<std::string, std::vector<std::string>> prefixes_by_folder;
  for (const FileOutput& output : outputs)
    prefixes_by_folder[folder_of(output.path)].push_back(temporary_prefix(output.path));
  for (const auto& [folder, prefixes] : prefixes_by_folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      for (const std::string& prefix : prefixes) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const int process_id = std::atoi(name.c_str() + prefix.size());
        if (process_id > 0 && process_id != current_process_id() && !process_exists(process_id))
          remove_file(path_join(folder, name));
      }
    }
  }
}

Status reason_for(const std::string& path, const Status& status) {
  return Status::failure(path + ": " + status.reason());
}

enum class TargetKind { NEW_OR_REGULAR, FOLDER, DEVICE };

TargetKind kind_of(const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return TargetKind::NEW_OR_REGULAR;
  return S_ISDIR(status.st_mode) ? TargetKind::FOLDER : TargetKind::DEVICE;
}

Status write_whole(int descriptor, const std::string& bytes, bool fail_as_full) {
  if (fail_as_full) {
    write_bytes(descriptor, bytes.substr(0, bytes.size() / 2));
    return Status::failure(std::strerror(ENOSPC));
  }
  return write_bytes(descriptor, bytes);
}

// One output's temporary, complete and on its way to the disk, still open in
// descriptor for the flush that waits for it; "" in temporary for a device,
// which is written directly.
Status write_temporary(const FileOutput& output, const WriteFault& fault, TemporaryWatch& watch,
                       std::string& temporary, int& descriptor, OutputFailure& failure) {
  failure.stage = OutputStage::CREATE;
  const TargetKind kind = kind_of(output.path);
  if (kind == TargetKind::FOLDER) return Status::failure(output.path + ": " + std::strerror(EISDIR));
  if (kind == TargetKind::DEVICE) return Status::success();
  Status created = create_temporary(output.path, temporary_prefix(output.path), descriptor, temporary);
  if (!created) return reason_for(output.path, created);
  watch.add(temporary);
  failure.stage = OutputStage::WRITE;
  Status written = write_whole(descriptor, output.bytes, ends_with(output.path, fault.full_suffix));
  if (!written) return reason_for(output.path, written);
  start_flush(descriptor);
  return written;
}

// Waits until the temporary is on the disk and closes it. The disk writes of
// all temporaries were started before the first of these waits, so they run
// together instead of one after the other.
Status finish_temporary(const FileOutput& output, int& descriptor) {
  Status flushed = flush_to_disk(descriptor);
  Status closed = close_file(descriptor);
  descriptor = -1;
  if (flushed && !closed) flushed = closed;
  return flushed ? flushed : reason_for(output.path, flushed);
}

Status write_device(const FileOutput& output, OutputFailure& failure) {
  failure.stage = OutputStage::CREATE;
  int descriptor = -1;
  Status opened = open_for_writing(output.path, descriptor);
  if (!opened) return reason_for(output.path, opened);
  failure.stage = OutputStage::WRITE;
  Status written = write_bytes(descriptor, output.bytes);
  Status closed = close_file(descriptor);
  if (written && !closed) written = closed;
  return written ? written : reason_for(output.path, written);
}

// The temporaries and the second names of the targets they replace.
struct Replacement {
  std::string temporary;  // "" for a device, written directly
  int descriptor = -1;    // the temporary while it is open
  std::string previous;   // a hard link to the old target; "" when there was none
  bool renamed = false;   // the temporary has taken the target's name
};

// Every existing target gets a second name beside it, so that it can come
// back. A file system without hard links gets none (its targets cannot come
// back after a rename that fails halfway).
void keep_previous_targets(const std::vector<FileOutput>& outputs, std::vector<Replacement>& replacements,
                           TemporaryWatch& watch) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (replacements[i].temporary.empty()) continue;
    const std::string previous = replacements[i].temporary + "-old";
    if (!link_file(outputs[i].path, previous)) continue;
    watch.add(previous);
    replacements[i].previous = previous;
  }
}

// Puts back the targets the first `count` renames replaced, newest first.
void undo_renames(const std::vector<FileOutput>& outputs, std::vector<Replacement>& replacements, size_t count,
                  TemporaryWatch& watch) {
  for (size_t i = count; i-- > 0;) {
    Replacement& replacement = replacements[i];
    if (!replacement.renamed) continue;
    if (replacement.previous.empty()) {
      remove_file(outputs[i].path);
    } else if (move_into_place(replacement.previous, outputs[i].path)) {
      watch.forget(replacement.previous);
      replacement.previous.clear();
    }
  }
}

// The renames, held together against the termination signals: all of them,
// or none when one fails.
Status rename_all(const std::vector<FileOutput>& outputs, std::vector<Replacement>& replacements,
                  const WriteFault& fault, TemporaryWatch& watch, OutputFailure& failed) {
  failed.stage = OutputStage::REPLACE;
  TemporaryWatch::Hold hold;
  keep_previous_targets(outputs, replacements, watch);
  for (size_t i = 0; i < outputs.size(); ++i) {
    failed.index = i;
    Replacement& replacement = replacements[i];
    if (replacement.temporary.empty()) continue;
    Status replaced = ends_with(outputs[i].path, fault.unrenamable_suffix)
                          ? Status::failure(std::strerror(EBUSY))
                          : move_into_place(replacement.temporary, outputs[i].path);
    if (!replaced) {
      undo_renames(outputs, replacements, i, watch);
      return reason_for(outputs[i].path, replaced);
    }
    watch.forget(replacement.temporary);
    replacement.temporary.clear();
    replacement.renamed = true;
  }
  return Status::success();
}

// Whatever is left of the transaction: temporaries after a failure, second
// names of the old targets either way.
void remove_leftovers(std::vector<Replacement>& replacements, TemporaryWatch& watch) {
  for (Replacement& replacement : replacements) {
    if (replacement.descriptor >= 0) close_file(replacement.descriptor);
    replacement.descriptor = -1;
    for (const std::string& path : {replacement.temporary, replacement.previous}) {
      if (path.empty()) continue;
      remove_file(path);
      watch.forget(path);
    }
  }
}

void flush_folders(const std::vector<FileOutput>& outputs) {
  std::set<std::string> folders;
  for (const FileOutput& output : outputs) folders.insert(folder_of(output.path));
  for (const std::string& folder : folders) flush_folder(folder);
}

}  // namespace

Status write_all_or_none(const std::vector<FileOutput>& outputs, OutputFailure* failure) {
  OutputFailure ignored;
  OutputFailure& failed = failure ? *failure : ignored;
  const WriteFault fault = write_fault();
  TemporaryWatch watch;
  std::vector<Replacement> replacements(outputs.size());
  Status status = Status::success();
  remove_stale_temporaries(outputs);
  for (size_t i = 0; i < outputs.size() && status; ++i) {
    failed.index = i;
    status = write_temporary(outputs[i], fault, watch, replacements[i].temporary, replacements[i].descriptor, failed);
  }
  for (size_t i = 0; i < outputs.size() && status; ++i) {
    failed.index = i;
    failed.stage = OutputStage::WRITE;
    if (replacements[i].descriptor >= 0) status = finish_temporary(outputs[i], replacements[i].descriptor);
  }
  for (size_t i = 0; i < outputs.size() && status; ++i) {
    failed.index = i;
    if (replacements[i].temporary.empty()) status = write_device(outputs[i], failed);
  }
#ifndef _WIN32
  if (status && fault.stop_before_renames) std::raise(SIGSTOP);
#endif
  if (status) status = rename_all(outputs, replacements, fault, watch, failed);
  remove_leftovers(replacements, watch);
  if (status) flush_folders(outputs);
  return status;
}
