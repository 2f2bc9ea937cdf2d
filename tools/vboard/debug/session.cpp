/*
 * Runs one program in stretches, each ending at a stop or at the program's end. go() notes where a
 * motion begins, run_machine() resumes the machine with or without this session as observer, and
 * before_instruction() refuses the instruction to stop at, leaving the reason in stop_. Call depth
 * ties steps and watches to their routine: the callbacks keep it while observed, and the call
 * stack restores it after every run. Two tables indexed by code address, for breakpoints and line
 * ranges, keep the work per instruction small. start() must come before any motion.
 */
#include "session.h"

#include <algorithm>

namespace {

// Fewer than eight digits means at most 9999999, so a later std::stoi cannot overflow.
bool all_digits(const std::string& text) {
  return !text.empty() && text.size() < 8 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

Session::Session(const LoadedProgram& program, VmConsole& console, const VmOptions& options)
    : program_(program), console_(console), options_(options) {
  // The machine keeps a reference to these options: run_machine() chooses its loop through them.
  options_.pause_request = &interrupt_;
  options_.line_map = program.line_map();
  const size_t size = program.image().code.size();
  breakpoint_at_.assign(size, 0);
  line_at_.assign(size, -1);
  const std::vector<CodeRange>& ranges = program.ranges();
  // Ranges are spread out by address for direct lookup: if range 3 runs from 0x10 to 0x14, entries
  // 0x10 to 0x13 hold 3. Parts beyond the code are cut off.
  for (size_t i = 0; i < ranges.size(); i++)
    for (size_t address = ranges[i].start; address < ranges[i].end && address < size; address++)
      line_at_[address] = static_cast<int>(i);
}

void Session::start() {
  // The inspector was built on the old machine, so it goes before that machine is replaced.
  inspector_.reset();
  machine_ = std::make_unique<Machine>(program_.image(), console_, options_);
  inspector_ = std::make_unique<Inspector>(program_, *machine_);
  ended_ = failed_ = skip_first_ = at_pause_ = false;
  depth_ = 0;
  // Watches hold frames and values of the old run and cannot outlive it; breakpoints are addresses
  // and stay.
  watches_.clear();
  interrupt_.store(false);
  begin_motion(Motion::CONTINUE);
}

// Records the depth and line range that motion_done() compares against. A plain CONTINUE without
// watches is not careful, so before_instruction() can pass most instructions with its short test.
void Session::begin_motion(Motion motion) {
  motion_ = motion;
  motion_depth_ = depth_;
  const size_t pc = machine_ ? machine_->pc() : 0;
  motion_range_ = pc < line_at_.size() ? line_at_[pc] : -1;
  careful_ = motion != Motion::CONTINUE || !watches_.empty();
}

Stop Session::go(Motion motion) {
  if (ended_) return Stop{StopReason::EXITED, 0, "", failed_ ? 1 : 0};
  begin_motion(motion);
  const size_t pc = machine_->pc();
  // Before the first pause the observer is asked about the current instruction too, and a
  // breakpoint there would stop the program without its having moved. The flag is set only if
  // decide() will see this instruction and clear it; otherwise it would linger and pass over a
  // later breakpoint.
  skip_first_ = !at_pause_ && (careful_ || (pc < breakpoint_at_.size() && breakpoint_at_[pc] != 0));
  return run_machine();
}

// The motion is not begun again: a NEXT that was interrupted inside a call still measures from the
// line where it started.
Stop Session::go_on() {
  if (ended_) return Stop{StopReason::EXITED, 0, "", failed_ ? 1 : 0};
  return run_machine();
}

// With nothing to stop for, the machine runs its fast loop, unobserved; a
// pause request still stops it, and the call depth is taken from its stack.
Stop Session::run_machine() {
  // Chosen anew for each stretch, as breakpoints and watches may have changed since the last stop.
  options_.observer = careful_ || !breakpoints_.empty() ? this : nullptr;
  std::string error;
  const RunEnd end = machine_->resume(error);
  at_pause_ = end == RunEnd::PAUSED;
  // The fast loop makes no entered() or returned() calls, so the depth is counted afresh; the main
  // code alone is depth 0.
  depth_ = static_cast<long>(frames().size()) - 1;
  if (at_pause_) {
    skip_first_ = false;  // the machine itself runs the paused instruction first
    // Unobserved, no one fills stop_, so a request still set here is reported as the pause. Those
    // that decide() took are already cleared.
    if (interrupt_.exchange(false)) stop_ = Stop{StopReason::PAUSE, 0, "", 0};
    return stop_;
  }
  ended_ = true;
  if (end == RunEnd::HALTED) return Stop{StopReason::EXITED, 0, "", 0};
  failed_ = true;
  return Stop{StopReason::EXCEPTION, 0, error, 1};
}

bool Session::before_instruction(size_t pc) {
  // An address past the table fails this test and goes to decide(), which checks the bound again.
  if (!careful_ && pc < breakpoint_at_.size() && breakpoint_at_[pc] == 0 &&
      !interrupt_.load(std::memory_order_relaxed))
    return true;
  return decide(pc);
}

// The order matters. A pause request wins even over an instruction to be skipped, and the skip
// comes before breakpoints so that the program can leave its starting point. A breakpoint hides a
// watch change at the same instruction, but the old value is kept, so a later check can still
// report it.
bool Session::decide(size_t pc) {
  if (interrupt_.exchange(false)) {
    stop_ = Stop{StopReason::PAUSE, 0, "", 0};
    return false;
  }
  if (skip_first_) {
    skip_first_ = false;
    return true;
  }
  if (pc < breakpoint_at_.size() && breakpoint_at_[pc] != 0) {
    stop_ = Stop{StopReason::BREAKPOINT, breakpoint_at_[pc], "", 0};
    return false;
  }
  if (!watches_.empty() && check_watches()) return false;
  if (motion_ != Motion::CONTINUE && motion_done(pc)) {
    stop_ = Stop{StopReason::STEP, 0, "", 0};
    return false;
  }
  return true;
}

// Line steps stop where a line's code begins: another line, another routine,
// or the same line again (a loop); and at once back in the caller.
bool Session::motion_done(size_t pc) const {
  if (depth_ < motion_depth_) return true;
  if (motion_ == Motion::FINISH) return false;
  if (motion_ == Motion::NEXT && depth_ > motion_depth_) return false;
  if (program_.ranges().empty()) return true;  // without a line map a step is one instruction
  const int range = pc < line_at_.size() ? line_at_[pc] : -1;
  // Only the first address of a range can end a line step; a jump into the middle of a line runs
  // on.
  if (range < 0 || program_.ranges()[range].start != pc) return false;
  // The starting instruction itself is not tested, so meeting the same range's start again means a
  // loop came round. A start in code without a line stops at the first line reached.
  if (depth_ != motion_depth_ || range == motion_range_ || motion_range_ < 0) return true;
  const SourceLine& here = *program_.ranges()[range].source;
  const SourceLine& from = *program_.ranges()[motion_range_].source;
  return here.file != from.file || here.line != from.line;
}

bool Session::check_watches() {
  for (size_t i = 0; i < watches_.size(); i++) {
    Watch& watch = watches_[i];
    // The routine has returned and its frame may be reused, so reading the variable would give
    // some other value.
    if (watch.depth >= 0 && depth_ < watch.depth) {
      stop_ = Stop{StopReason::WATCH, 0,
                   "Watchpoint " + std::to_string(watch.number) + " deleted: the routine of " + watch.expression +
                       " has returned",
                   0};
      // Erasing ends the life of `watch`, so the message is built first, and the function returns
      // at once instead of going on with a shifted index.
      watches_.erase(watches_.begin() + static_cast<long>(i));
      careful_ = motion_ != Motion::CONTINUE || !watches_.empty();
      return true;
    }
    // In deeper calls a local watch waits: set at depth 2, it is not read at depth 3, and a change
    // made there shows after the return.
    if (watch.depth >= 0 && depth_ != watch.depth) continue;
    VariableValue now;
    // Values are compared as text, and one that cannot be evaluated now counts as unchanged.
    if (!inspector_->evaluate(watch.expression, watch.frame, now) || now.value == watch.value) continue;
    stop_ = Stop{StopReason::WATCH, 0,
                 "Watchpoint " + std::to_string(watch.number) + ": " + watch.expression + "\nOld value = " +
                     watch.value + "\nNew value = " + now.value,
                 0};
    // Later changes are measured from here. Other watches that changed too keep their old value
    // for the next check.
    watch.value = now.value;
    return true;
  }
  return false;
}

Status Session::add_breakpoint(const std::string& where, const std::string& current_file, Breakpoint& added) {
  Breakpoint breakpoint;
  // The last colon divides file from line, so a path with a drive letter such as C:\A.BAS:12
  // splits correctly.
  const size_t colon = where.rfind(':');
  if (!where.empty() && where[0] == '*') {
    size_t address = 0;
    try {
      // Read as hex with or without the prefix: *0x0012 and *12 both mean address 18.
      address = std::stoul(where.substr(1), nullptr, 16);
    } catch (const std::exception&) {
      return Status::failure("not a code address: " + where);
    }
    if (address >= program_.image().code.size()) return Status::failure("no code at " + code_address(address));
    breakpoint.addresses.push_back(address);
    if (const SourceLine* line = program_.line_at(address)) breakpoint.line = *line;
  } else if (colon != std::string::npos || all_digits(where)) {
    if (!program_.line_map()) return Status::failure("no line map: break at a code address, such as *0x0012");
    const std::string named = colon == std::string::npos ? current_file : where.substr(0, colon);
    const std::string number = colon == std::string::npos ? where : where.substr(colon + 1);
    if (!all_digits(number)) return Status::failure("not a line number: " + number);
    const std::string file = program_.map_file_named(named);
    if (file.empty()) return Status::failure("no source file " + named + " in this program");
    // A line without code moves on to the next that has some, and breakpoint.line then holds that
    // line, not the one asked for. One line may give several addresses.
    if (!program_.resolve_line(file, std::stoi(number), breakpoint.line, breakpoint.addresses))
      return Status::failure("no code at or after line " + number + " of " + file);
  } else {
    const SymbolMap* symbols = program_.symbols();
    if (!symbols) return Status::failure("no symbol map: SUB and FUNCTION names are unknown");
    const int function = symbols->function_named(where);
    if (function < 0) return Status::failure("no SUB or FUNCTION named " + where);
    const MapFunction& found = symbols->functions()[function];
    breakpoint.function = found.name;
    breakpoint.addresses.push_back(found.start);
    if (const SourceLine* line = program_.line_at(found.start)) breakpoint.line = *line;
  }
  // Taken only after all checks, so a refused request uses up no number. Watches draw from the
  // same counter, which lets delete_breakpoint() tell the two apart by number alone.
  breakpoint.number = next_number_++;
  breakpoints_.push_back(breakpoint);
  rebuild_stops();
  added = breakpoint;
  return Status::success();
}

bool Session::delete_breakpoint(int number) {
  auto watch = std::find_if(watches_.begin(), watches_.end(), [number](const Watch& w) { return w.number == number; });
  if (watch != watches_.end()) {
    watches_.erase(watch);
    return true;
  }
  auto found = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                            [number](const Breakpoint& breakpoint) { return breakpoint.number == number; });
  if (found == breakpoints_.end()) return false;
  breakpoints_.erase(found);
  rebuild_stops();
  return true;
}

// Built from scratch because breakpoints may share an address. With 1 and 3 both at 0x20 the table
// holds 1, and once 1 is deleted the rebuild puts 3 there.
void Session::rebuild_stops() {
  std::fill(breakpoint_at_.begin(), breakpoint_at_.end(), 0);
  for (const Breakpoint& breakpoint : breakpoints_)
    for (size_t address : breakpoint.addresses)
      if (address < breakpoint_at_.size() && breakpoint_at_[address] == 0) breakpoint_at_[address] = breakpoint.number;
}

Status Session::add_watch(const std::string& expression, size_t frame_index, int& number) {
  const std::vector<FrameInfo> all = frames();
  if (frame_index >= all.size()) return Status::failure("no such frame");
  const FrameInfo& frame = all[frame_index];
  VariableValue value;
  const Status found = inspector_->evaluate(expression, frame, value);
  if (!found) return found;
  // For an element such as "A (3)" the symbol is looked up by the part before the bracket, with
  // trailing blanks cut: "A".
  const std::string name = expression.substr(0, expression.find('('));
  const SymbolMap& symbols = *program_.symbols();
  const MapSymbol* symbol = symbols.find(name.substr(0, name.find_last_not_of(" \t") + 1),
                                         symbols.function_at_entry(frame.frame.entry, frame.main_code));
  const bool global = symbol && symbol->scope == -1;
  number = next_number_++;
  // Frame 0 is the innermost, so with depth_ 3 a local of frame 1 gets depth 2 and is dropped when
  // the depth falls below that.
  watches_.push_back(Watch{number, expression, frame, global ? -1 : depth_ - static_cast<long>(frame_index), value.value});
  careful_ = true;
  return Status::success();
}

std::vector<FrameInfo> Session::frames() const {
  std::vector<FrameInfo> result;
  if (!machine_) return result;
  std::vector<CallFrame> stack;
  try {
    stack = machine_->call_stack();
  } catch (const std::exception&) {  // linkage words the program overwrote
    return result;
  }
  for (size_t i = 0; i < stack.size(); i++) {
    // An outer frame's pc is its return address; its line is the CALL's, just before.
    const size_t at = i == 0 || stack[i].pc == 0 ? stack[i].pc : stack[i].pc - 1;
    const bool main_code = i + 1 == stack.size();
    result.push_back(
        FrameInfo{stack[i], main_code, program_.routine_name(stack[i].entry, main_code), program_.line_at(at)});
  }
  return result;
}
