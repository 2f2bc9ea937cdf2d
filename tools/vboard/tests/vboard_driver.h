// Test driver for the virtual board: starts a real vboard process and reads
// its wire trace back, for the tests of the board and of the download code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace vboardtest {

// One line of the trace: an event ("open", "close", "run", "hang-up") or the
// bytes of an "in" or "out" line.
struct TraceEntry {
  double seconds = 0;
  std::string kind;
  std::string bytes;
};

class VBoard {
 public:
  // Starts `vboard -b <board> --trace <temp file>` with the extra arguments.
  explicit VBoard(const std::string& board, const std::vector<std::string>& extra = {});
  const std::string& device() const { return device_; }
  testsupport::BackgroundProcess& process() { return *process_; }
  // Waits (generously) until the trace holds `count` lines of this kind.
  bool wait_for(const std::string& kind, int count = 1, int timeout_ms = testsupport::PATIENCE_MS) const;
  // The trace from the first open of the port on: what the board did on its
  // own before (its program starting after power-on) is left out.
  std::vector<TraceEntry> trace() const;
  // All bytes of one direction ("in" or "out"), in order; with `until`, only
  // those before the first line of that kind (such as "run").
  std::string wire(const std::string& direction, const std::string& until = "") const;
  int count(const std::string& kind) const;

 private:
  testsupport::TempDir dir_;
  std::string trace_path_;
  std::unique_ptr<testsupport::BackgroundProcess> process_;
  std::string device_;
};

// The vboard program under test.
std::string vboard_path();

// A pseudo-random, repeatable image of `size` bytes.
std::string sample_image(size_t size, unsigned seed = 1);

}  // namespace vboardtest
