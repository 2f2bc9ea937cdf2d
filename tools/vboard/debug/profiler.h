// Counts every instruction a program runs, by code address and by routine,
// and every call with the instructions it took: `vboard --run --profile`.
// The report and the callgrind file are two views of the same counts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "loaded_program.h"
#include "status.h"
#include "vm.h"

class Profiler : public VmObserver {
 public:
  explicit Profiler(const LoadedProgram& program);

  bool before_instruction(size_t pc) override {
    if (pc >= counts_.size()) counts_.resize(pc + 1), owner_.resize(pc + 1);
    counts_[pc]++;
    owner_[pc] = stack_.back().routine;
    total_++;
    last_pc_ = pc;
    return true;
  }
  void entered(size_t entry) override;
  void returned() override;
  // The program ended: routines still running end here too.
  void finish();

  uint64_t total() const { return total_; }
  // The totals, the 20 busiest lines and the SUB/FUNCTION table.
  void write_report(std::FILE* out) const;
  // The same counts in the callgrind format.
  Status write_callgrind(const std::string& path) const;

 private:
  struct Routine {
    size_t entry;
    uint64_t inclusive = 0;  // instructions of its outermost activations with what they called
    uint64_t calls = 0;
    int active = 0;          // activations on the stack now
  };
  struct Activation {
    int routine;
    uint64_t started;
    size_t call_pc;  // the CALL that made it
  };
  struct CallSite {
    uint64_t calls = 0, inclusive = 0;
  };

  int routine_index(size_t entry);
  std::string routine_name(int routine) const;
  std::string line_text(size_t pc) const;

  const LoadedProgram& program_;
  std::vector<uint64_t> counts_;   // by code address
  std::vector<int> owner_;         // by code address: the routine it ran in
  std::vector<Routine> routines_;  // routine 0 is the main code
  std::vector<Activation> stack_;
  std::map<std::pair<size_t, int>, CallSite> calls_;  // (CALL address, callee) to what it took
  uint64_t total_ = 0;
  size_t last_pc_ = 0;
};
