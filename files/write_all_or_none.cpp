// One transaction for a group of outputs: every file is written completely to
// a temporary beside its target and flushed to the disk before any of them
// takes its target's place; the renames then run together, and the folders
// are flushed after them.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "atomic_file.h"
#include "kit_data.h"
#include "output_platform.h"
#include "pending_temporaries.h"

namespace {

// What the write-fault hook asks for: ZORV_WRITE_FAULT=nospace:SUFFIX makes
// the write of every output whose path ends in SUFFIX fail halfway as on a
// full disk; ZORV_WRITE_FAULT=stop stops the process (SIGSTOP) once every
// temporary is complete, before the renames. Tests use it to reach the states
// a full disk or a signal at the worst moment would leave.
struct WriteFault {
  std::string full_suffix;
  bool stop_before_renames = false;
};

WriteFault write_fault() {
  WriteFault fault;
  const char* setting = std::getenv("ZORV_WRITE_FAULT");
  if (!setting) return fault;
  const std::string text = setting;
  const std::string nospace = "nospace:";
  if (text.compare(0, nospace.size(), nospace) == 0) fault.full_suffix = text.substr(nospace.size());
  fault.stop_before_renames = text == "stop";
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

// Temporaries of this target whose process no longer runs: left by a
// SIGKILL or a power cut.
void remove_stale_temporaries(const std::string& target, const std::string& prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_of(target), error)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const int process_id = std::atoi(name.c_str() + prefix.size());
    if (process_id > 0 && process_id != current_process_id() && !process_exists(process_id))
      remove_file(path_join(folder_of(target), name));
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

Status write_through(int descriptor, const std::string& bytes, bool fail_as_full) {
  if (fail_as_full) {
    write_bytes(descriptor, bytes.substr(0, bytes.size() / 2));
    return Status::failure(std::strerror(ENOSPC));
  }
  Status written = write_bytes(descriptor, bytes);
  if (!written) return written;
  return flush_to_disk(descriptor);
}

// One output's temporary, complete and on the disk; "" in temporary for a
// device, which is written directly.
Status write_temporary(const FileOutput& output, const WriteFault& fault, TemporaryWatch& watch,
                       std::string& temporary, OutputFailure& failure) {
  failure.stage = OutputStage::CREATE;
  const TargetKind kind = kind_of(output.path);
  if (kind == TargetKind::FOLDER) return Status::failure(output.path + ": " + std::strerror(EISDIR));
  if (kind == TargetKind::DEVICE) return Status::success();
  const std::string prefix = temporary_prefix(output.path);
  remove_stale_temporaries(output.path, prefix);
  int descriptor = -1;
  Status created = create_temporary(output.path, prefix, descriptor, temporary);
  if (!created) return reason_for(output.path, created);
  watch.add(temporary);
  failure.stage = OutputStage::WRITE;
  Status written = write_through(descriptor, output.bytes, ends_with(output.path, fault.full_suffix));
  Status closed = close_file(descriptor);
  if (written && !closed) written = closed;
  return written ? written : reason_for(output.path, written);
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

}  // namespace

Status write_all_or_none(const std::vector<FileOutput>& outputs, OutputFailure* failure) {
  OutputFailure ignored;
  OutputFailure& failed = failure ? *failure : ignored;
  const WriteFault fault = write_fault();
  TemporaryWatch watch;
  std::vector<std::string> temporaries(outputs.size());
  Status status = Status::success();
  for (size_t i = 0; i < outputs.size() && status; ++i) {
    failed.index = i;
    status = write_temporary(outputs[i], fault, watch, temporaries[i], failed);
  }
  for (size_t i = 0; i < outputs.size() && status; ++i) {
    failed.index = i;
    if (temporaries[i].empty()) status = write_device(outputs[i], failed);
  }
#ifndef _WIN32
  if (status && fault.stop_before_renames) std::raise(SIGSTOP);
#endif
  if (status) {
    failed.stage = OutputStage::REPLACE;
    TemporaryWatch::Hold hold;
    for (size_t i = 0; i < outputs.size() && status; ++i) {
      failed.index = i;
      if (temporaries[i].empty()) continue;
      Status replaced = move_into_place(temporaries[i], outputs[i].path);
      if (!replaced) status = reason_for(outputs[i].path, replaced);
      else watch.forget(temporaries[i]);
      if (replaced) temporaries[i].clear();
    }
  }
  for (const std::string& temporary : temporaries) {
    if (temporary.empty()) continue;
    remove_file(temporary);
    watch.forget(temporary);
  }
  if (!status) return status;
  std::set<std::string> folders;
  for (const FileOutput& output : outputs) folders.insert(folder_of(output.path));
  for (const std::string& folder : folders) flush_folder(folder);
  return status;
}
