/*
 * Turns the machine's callbacks into instruction counts per address and costs per routine and call
 * site, then prints them as a table or in callgrind's format. A stack of activations mirrors the
 * program's calls: each one notes the running total when it began, and the difference at its
 * return is its cost. Routines are referred to by index, since the vector that holds them may move
 * as it grows. finish() has to run before either writer, or open calls and the main code lack
 * their inclusive cost.
 */
#include "profiler.h"

#include <algorithm>
#include <fstream>

namespace {

// Costs by source line, for the report.
struct LineCost {
  const SourceLine* source;
  size_t first_pc;
  uint64_t count = 0;
};

std::string share(uint64_t part, uint64_t whole) {
  char text[16];
  // A run of no instructions gives 0.0% instead of a division by zero; 1 of 8 gives 12.5%.
  std::snprintf(text, sizeof text, "%5.1f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

}  // namespace

Profiler::Profiler(const LoadedProgram& program) : program_(program) {
  counts_.assign(program.image().code.size() + 1, 0);
  owner_.assign(counts_.size(), 0);
  // Entry 0 is only a filler here: the main code is known by its index, and its real entry is in
  // the image.
  routines_.push_back(Routine{0});
  routines_[0].calls = 1;
  routines_[0].active = 1;
  // This bottom activation stays for the whole run, so before_instruction() can read stack_.back()
  // without a test.
  stack_.push_back(Activation{0, 0, 0});
}

int Profiler::routine_index(size_t entry) {
  // The search starts at 1 so that a routine whose entry is 0 is not taken for the main code.
  for (size_t i = 1; i < routines_.size(); i++)
    if (routines_[i].entry == entry) return static_cast<int>(i);
  routines_.push_back(Routine{entry});
  return static_cast<int>(routines_.size() - 1);
}

// The CALL that entered a routine is the last instruction its caller ran.
void Profiler::entered(size_t entry) {
  const int routine = routine_index(entry);
  routines_[routine].calls++;
  routines_[routine].active++;
  stack_.push_back(Activation{routine, total_, last_pc_});
}

// A call's cost runs from the routine's first instruction to its return, included.
void Profiler::returned() {
  // A return without a recorded call is ignored, which keeps the main code's activation in place.
  if (stack_.size() < 2) return;
  const Activation done = stack_.back();
  stack_.pop_back();
  const uint64_t taken = total_ - done.started;
  Routine& routine = routines_[done.routine];
  // Only the outermost activation of a recursive routine adds its cost, or the inner ones would
  // count twice. Entered at total 100 and again at 140, left at 180 and at 200, the routine gets
  // 100, not 140. The call sites below still get the cost of each call, 40 and 100.
  if (--routine.active == 0) routine.inclusive += taken;
  CallSite& site = calls_[{done.call_pc, done.routine}];
  site.calls++;
  site.inclusive += taken;
}

// Open activations are closed from the innermost out, as real returns would do, so their call
// sites are recorded too.
void Profiler::finish() {
  while (stack_.size() > 1) returned();
  routines_[0].inclusive = total_;
}

std::string Profiler::routine_name(int routine) const {
  return program_.routine_name(routines_[routine].entry, routine == 0);
}

std::string Profiler::line_text(size_t pc) const {
  const SourceLine* source = program_.line_at(pc);
  if (!source) return "code " + code_address(pc);
  return source->file + ":" + std::to_string(source->line);
}

void Profiler::write_report(std::FILE* out) const {
  // By source line; code without a line counts by its own address.
  std::map<std::pair<std::string, long>, LineCost> by_line;
  for (size_t pc = 0; pc < counts_.size(); pc++) {
    if (!counts_[pc]) continue;
    const SourceLine* source = program_.line_at(pc);
    // Addresses without a line get an empty file and a negative number, so each keeps its own
    // entry, apart from real lines: address 0 becomes -1, address 5 becomes -6.
    const auto key = source ? std::make_pair(source->file, static_cast<long>(source->line))
                            : std::make_pair(std::string(), -static_cast<long>(pc) - 1);
    // An entry already there is kept, and addresses go upward, so first_pc is the lowest address
    // of the line that ran.
    auto found = by_line.emplace(key, LineCost{source, pc}).first;
    found->second.count += counts_[pc];
  }
  std::vector<LineCost> lines;
  for (const auto& entry : by_line) lines.push_back(entry.second);
  // Lines with equal counts stay in the map's order, by file and then line, so the report is the
  // same from run to run.
  std::stable_sort(lines.begin(), lines.end(), [](const LineCost& a, const LineCost& b) { return a.count > b.count; });
  std::fprintf(out, "profile: %llu instructions\n", static_cast<unsigned long long>(total_));
  if (!program_.line_map()) std::fprintf(out, "profile: %s: lines by code address\n", program_.line_map_note().c_str());
  std::fprintf(out, "%14s %6s  %s\n", "instructions", "share", "line");
  for (size_t i = 0; i < lines.size() && i < 20; i++) {
    const LineCost& line = lines[i];
    const std::string text = line.source ? program_.source_text(line.source->file, line.source->line) : "";
    std::fprintf(out, "%14llu %6s  %s  %s\n", static_cast<unsigned long long>(line.count),
                 share(line.count, total_).c_str(), line_text(line.first_pc).c_str(), text.c_str());
  }
  std::vector<uint64_t> self(routines_.size(), 0);
  // An address is charged whole to the routine that ran it last. Addresses that never ran have
  // owner 0 but add nothing.
  for (size_t pc = 0; pc < counts_.size(); pc++) self[owner_[pc]] += counts_[pc];
  std::fprintf(out, "\n%-24s %14s %14s %10s\n", "SUB/FUNCTION", "self", "with calls", "calls");
  for (size_t i = 0; i < routines_.size(); i++)
    std::fprintf(out, "%-24s %14llu %14llu %10llu\n", routine_name(static_cast<int>(i)).c_str(),
                 static_cast<unsigned long long>(self[i]), static_cast<unsigned long long>(routines_[i].inclusive),
                 static_cast<unsigned long long>(routines_[i].calls));
}

// callgrind's format: costs by (file, function, line), and for every call site
// the callee, its call count and the instructions the calls took.
Status Profiler::write_callgrind(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Status::failure("cannot write " + path);
  auto file_of = [&](size_t pc) {
    const SourceLine* source = program_.line_at(pc);
    return source ? program_.source_path(source->file) : program_.path();
  };
  auto line_of = [&](size_t pc) {
    const SourceLine* source = program_.line_at(pc);
    return source ? source->line : 0;
  };
  out << "# callgrind format\nversion: 1\ncreator: vboard\ncmd: " << program_.path()
      << "\npositions: line\nevents: Instructions\nsummary: " << total_ << "\n";
  for (size_t routine = 0; routine < routines_.size(); routine++) {
    const size_t entry = routine == 0 ? program_.image().entry : routines_[routine].entry;
    const std::string home = file_of(entry);
    out << "\nfl=" << home << "\nfn=" << routine_name(static_cast<int>(routine)) << "\n";
    std::string current = home;
    for (size_t pc = 0; pc < counts_.size(); pc++) {
      if (!counts_[pc] || owner_[pc] != static_cast<int>(routine)) continue;
      const std::string file = file_of(pc);
      // A cost line belongs to the file named last, so a new one is announced only when it
      // changes; `current` carries on into the call sites below.
      if (file != current) out << "fi=" << file << "\n", current = file;
      out << line_of(pc) << " " << counts_[pc] << "\n";
    }
    for (const auto& [key, site] : calls_) {
      // A call is listed under the routine that owns the CALL instruction, that is, the caller.
      if (owner_[key.first] != static_cast<int>(routine)) continue;
      const std::string file = file_of(key.first);
      if (file != current) out << "fi=" << file << "\n", current = file;
      const size_t callee = routines_[key.second].entry;
      // The line after "calls=" gives the caller's line and the inclusive cost, while the position
      // on the "calls=" line itself is the callee's.
      out << "cfi=" << file_of(callee) << "\ncfn=" << routine_name(key.second) << "\ncalls=" << site.calls << " "
          << line_of(callee) << "\n"
          << line_of(key.first) << " " << site.inclusive << "\n";
    }
  }
  // Flushing first brings out errors of buffered writes, such as a full disk, while they can still
  // be reported.
  out.flush();
  if (!out) return Status::failure("cannot write " + path);
  return Status::success();
}
