// One program under the debugger: its machine, breakpoints and watches, and
// the ways to go on (continue, step into, step over, step out). The terminal
// debugger and the debug adapter are two faces of this.
//
// With breakpoints, watches or a step under way the session observes every
// instruction; with nothing to stop for, the machine runs its fast loop.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "inspector.h"
#include "loaded_program.h"
#include "machine.h"
#include "vm.h"

enum class Motion { CONTINUE, STEP, NEXT, FINISH };

enum class StopReason { ENTRY, BREAKPOINT, STEP, PAUSE, WATCH, EXCEPTION, EXITED };

struct Stop {
  StopReason reason = StopReason::ENTRY;
  int breakpoint = 0;     // BREAKPOINT: its number
  std::string text;       // EXCEPTION: the run-time error; WATCH: the change
  int exit_status = 0;    // EXITED
};

struct Breakpoint {
  int number = 0;
  std::string function;       // a SUB/FUNCTION breakpoint's name, "" for a line or address
  SourceLine line{"", 0};     // where it stops (line 0: by address, without a line map)
  std::vector<size_t> addresses;
};

class Session : public VmObserver {
 public:
  Session(const LoadedProgram& program, VmConsole& console, const VmOptions& options);

  // A new run of the program from its entry, stopped before its first instruction.
  void start();
  bool started() const { return machine_ != nullptr; }
  // Goes on from a stop; once the program has ended, says so (EXITED).
  Stop go(Motion motion);
  // Goes on with the motion under way after a PAUSE that no one reported.
  Stop go_on();
  // Asks the running program to stop (PAUSE); from another thread or a signal handler too.
  void interrupt() { interrupt_.store(true, std::memory_order_relaxed); }

  // Breakpoints: `where` is FILE:LINE, LINE (in `current_file`), a SUB or
  // FUNCTION name, or *ADDRESS.
  Status add_breakpoint(const std::string& where, const std::string& current_file, Breakpoint& added);
  // Deletes the breakpoint or the watch with that number.
  bool delete_breakpoint(int number);
  const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
  // A watch on a variable or element of the frame given: stops when its value changes.
  Status add_watch(const std::string& expression, size_t frame_index, int& number);

  std::vector<FrameInfo> frames() const;
  Inspector& inspector() { return *inspector_; }

  bool before_instruction(size_t pc) override;
  void entered(size_t) override { depth_++; }
  void returned() override { depth_--; }

 private:
  struct Watch {
    int number;
    std::string expression;
    FrameInfo frame;
    long depth;           // -1: a global, watched everywhere
    std::string value;
  };

  Stop run_machine();
  bool decide(size_t pc);
  bool check_watches();
  bool motion_done(size_t pc) const;
  void rebuild_stops();
  void begin_motion(Motion motion);

  const LoadedProgram& program_;
  VmConsole& console_;
  VmOptions options_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Inspector> inspector_;
  std::vector<Breakpoint> breakpoints_;
  std::vector<Watch> watches_;
  int next_number_ = 1;
  std::vector<int> breakpoint_at_;   // by code address: the breakpoint's number, 0 for none
  std::vector<int> line_at_;         // by code address: index of its range in program.ranges(), -1 for none
  std::atomic<bool> interrupt_{false};
  bool careful_ = false;             // a motion or a watch: every instruction goes through decide()
  bool skip_first_ = false;          // going on from a stop the machine did not make: its instruction runs first
  bool at_pause_ = false;            // the machine paused itself: it runs that instruction without asking
  bool ended_ = false;
  bool failed_ = false;
  long depth_ = 0;
  Motion motion_ = Motion::CONTINUE;
  long motion_depth_ = 0;
  int motion_range_ = -1;
  Stop stop_;
};
