// How the compiler's time grows with the program: generated programs of one
// shape each (names, labels, literals, functions, blocks, includes) at three
// sizes, compiled in this process, with the growth exponent between sizes (1.0
// is linear, 2.0 quadratic). Then, as separate processes side by side, the
// compiler against `luac5.4 -p` on the same constants-and-assignments
// program, and the cost of the -d listing. Not a test: it asserts nothing and
// is not run by CTest.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../../tests/support/process.h"
#include "compiler.h"
#include "message.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::TempDir;

constexpr const char* TARGET = "OPTION target = \"kvx\"\n";
constexpr const char* LUAC = "/usr/bin/luac5.4";

// Writes the program of one size into dir under the given name (and any file
// it includes).
using Generator = std::function<void(const TempDir& dir, const std::string& file, int size)>;

struct Shape {
  const char* name;
  const char* unit;  // what size counts
  int sizes[3];      // each twice the one before; the largest fit the code and data limits
  Generator write;
};

std::string name(const char* prefix, int number) { return prefix + std::to_string(number); }

// DEF C<i> = C<i-1> + 1 for the first half of the lines, DIM V<i> = C<i> for
// the second: two names a line, declared and looked up, and no code.
std::string constants_and_assignments(int lines) {
  std::string text = std::string(TARGET) + "DEF C0 = 0\n";
  int names = lines / 2;
  for (int i = 1; i < names; ++i) text += "DEF " + name("C", i) + " = " + name("C", i - 1) + " + 1\n";
  for (int i = 0; i < names; ++i) text += "DIM " + name("V", i) + " = " + name("C", i) + "\n";
  return text;
}

// The same program for luac: globals for constants and variables alike.
std::string constants_and_assignments_lua(int lines) {
  std::string text = "C0 = 0\n";
  int names = lines / 2;
  for (int i = 1; i < names; ++i) text += name("C", i) + " = " + name("C", i - 1) + " + 1\n";
  for (int i = 0; i < names; ++i) text += name("V", i) + " = " + name("C", i) + "\n";
  return text;
}

void write_labels(const TempDir& dir, const std::string& file, int labels) {
  std::string text = TARGET;
  for (int i = 0; i < labels; ++i) text += name("L", i) + ":\n";
  dir.write(file, text);
}

void write_forward_gotos(const TempDir& dir, const std::string& file, int gotos) {
  std::string text = TARGET;
  for (int i = 0; i < gotos; ++i) text += "GOTO " + name("L", i) + "\n";
  for (int i = 0; i < gotos; ++i) text += name("L", i) + ":\n";
  dir.write(file, text);
}

// Two letters or digits: 3844 distinct texts.
std::string short_text(int number) {
  static const char symbols[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  return {symbols[number % 62], symbols[number / 62 % 62]};
}

// Eight literals a PRINT line, each one new.
void write_literals(const TempDir& dir, const std::string& file, int literals) {
  std::string text = TARGET;
  for (int i = 0; i < literals; i += 8) {
    text += "PRINT ";
    for (int j = i; j < std::min(literals, i + 8); ++j)
      text += (j > i ? ";\"" : "\"") + short_text(j) + "\"";
    text += "\n";
  }
  dir.write(file, text);
}

void write_subs_with_literals(const TempDir& dir, const std::string& file, int subs) {
  std::string text = TARGET;
  for (int i = 0; i < subs; ++i)
    text += "SUB " + name("S", i) + "\nPRINT \"" + short_text(i) + "\"\nEND SUB\n";
  dir.write(file, text);
}

// DIM G<i> for every name, then one assignment for every eight names
// between names spread over the table.
void write_globals(const TempDir& dir, const std::string& file, int globals) {
  std::string text = TARGET;
  for (int i = 0; i < globals; ++i) text += "DIM " + name("G", i) + "\n";
  for (int i = 0; i < globals / 8; ++i)
    text += name("G", i * 8) + " = " + name("G", static_cast<int>(i * 7919L % globals)) + "\n";
  dir.write(file, text);
}

// SUBs of twenty locals each and an assignment between them.
void write_locals(const TempDir& dir, const std::string& file, int subs) {
  std::string text = TARGET;
  for (int i = 0; i < subs; ++i) {
    text += "SUB " + name("S", i) + "\nDIM l0";
    for (int l = 1; l < 20; ++l) text += ", " + name("l", l);
    text += "\nl0 = l1 + l19\nEND SUB\n";
  }
  dir.write(file, text);
}

// Arrays of 100 elements, each with its list of values, sixteen a line.
void write_initializers(const TempDir& dir, const std::string& file, int values) {
  std::string text = TARGET;
  for (int array = 0; array * 100 < values; ++array) {
    text += "DIM " + name("A", array) + "(100) = {\n";
    for (int i = 0; i < 100; ++i) text += std::to_string(array + i) + (i % 16 == 15 || i == 99 ? "\n" : ", ");
    text += "}\n";
  }
  dir.write(file, text);
}

void write_cases(const TempDir& dir, const std::string& file, int cases) {
  std::string text = std::string(TARGET) + "SELECT x\n";
  for (int i = 0; i < cases; ++i) text += "CASE " + std::to_string(i) + "\n";
  text += "END SELECT\n";
  dir.write(file, text);
}

// The same small file included again and again; includes are found
// relative to the working directory, which is dir.
void write_includes(const TempDir& dir, const std::string& file, int includes) {
  std::string text = TARGET;
  for (int i = 0; i < includes; ++i) text += "INCLUDE \"inc.bas\"\n";
  dir.write(file, text);
  dir.write("inc.bas", "REM an included part\nDEF K = 1\n");
}

const Shape shapes[] = {
    {"constants and assignments", "lines", {12500, 25000, 50000},
     [](const TempDir& dir, const std::string& file, int lines) {
       dir.write(file, constants_and_assignments(lines));
     }},
    {"labels", "labels", {10000, 20000, 40000}, write_labels},
    {"forward GOTOs, then their labels", "GOTOs", {2500, 5000, 10000}, write_forward_gotos},
    {"distinct string literals", "literals", {900, 1800, 3600}, write_literals},
    {"SUBs with a literal each", "SUBs", {500, 1000, 2000}, write_subs_with_literals},
    {"globals", "names", {7500, 15000, 30000}, write_globals},
    {"locals (20 a SUB)", "SUBs", {600, 1200, 2400}, write_locals},
    {"DIM initializer lists", "values", {7500, 15000, 30000}, write_initializers},
    {"CASEs of one SELECT", "CASEs", {700, 1400, 2800}, write_cases},
    {"INCLUDE sequence", "INCLUDEs", {2500, 5000, 10000}, write_includes},
};

void discard(const char*, size_t) {}

double milliseconds_of(const std::function<bool()>& work, bool& ok) {
  auto start = Clock::now();
  ok = work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The shortest of several runs of each piece of work, in milliseconds. The
// pieces take turns, so that a busy moment of the machine slows them alike;
// at least min_rounds rounds, more while they take less than min_ms together.
std::vector<double> best_times(const std::vector<std::function<bool()>>& works, bool& all_ok,
                               int min_rounds = 5, double min_ms = 1000) {
  std::vector<double> best(works.size(), 1e30);
  double total = 0;
  all_ok = true;
  for (int round = 0; round < min_rounds || (total < min_ms && round < 100); ++round) {
    for (size_t i = 0; i < works.size(); ++i) {
      bool ok = false;
      double ms = milliseconds_of(works[i], ok);
      best[i] = std::min(best[i], ms);
      total += ms;
      all_ok = all_ok && ok;
    }
  }
  return best;
}

double exponent(double t1, double t2, int n1, int n2) {
  return std::log(t2 / t1) / std::log(static_cast<double>(n2) / n1);
}

void measure_shape(const TempDir& dir, const Shape& shape) {
  std::vector<std::function<bool()>> compilations;
  for (int i = 0; i < 3; ++i) {
    std::string file = "prog" + std::to_string(i) + ".bas";
    shape.write(dir, file, shape.sizes[i]);
    compilations.push_back([file] { return compile_file(file.c_str(), "prog.bai", 0) == 1; });
  }
  bool all_ok = false;
  std::vector<double> times = best_times(compilations, all_ok);
  std::printf("%-34s %6d %6d %6d %-8s %8.2f %8.2f %8.2f ms %6.2f %6.2f%s\n", shape.name,
              shape.sizes[0], shape.sizes[1], shape.sizes[2], shape.unit, times[0], times[1],
              times[2], exponent(times[0], times[1], shape.sizes[0], shape.sizes[1]),
              exponent(times[1], times[2], shape.sizes[1], shape.sizes[2]),
              all_ok ? "" : "  (a compilation failed)");
}

// Processes vary more than work in this one: more rounds for them.
constexpr int PROCESS_ROUNDS = 20;
constexpr double PROCESS_MS = 3000;

std::function<bool()> process_run(const std::vector<std::string>& argv, const std::string& working_dir) {
  testsupport::RunOptions options;
  options.working_dir = working_dir;
  return [argv, options] { return testsupport::run_process(argv, options).exit_status == 0; };
}

void compare_with_luac(const TempDir& dir) {
  if (access(LUAC, X_OK) != 0) {
    std::printf("\n%s is not installed: no comparison (apt-get install lua5.4)\n", LUAC);
    return;
  }
  std::printf("\nconstants and assignments, each as a process: zorvbasic -c against luac5.4 -p\n");
  for (int lines : {25000, 50000}) {
    dir.write("prog.bas", constants_and_assignments(lines));
    dir.write("prog.lua", constants_and_assignments_lua(lines));
    bool all_ok = false;
    std::vector<double> times =
        best_times({process_run({ZORVBASIC_PATH, "-b", "za", "-c", "prog.bas"}, dir.path()),
                    process_run({LUAC, "-p", "prog.lua"}, dir.path())},
                   all_ok, PROCESS_ROUNDS, PROCESS_MS);
    std::printf("%6d lines: zorvbasic %7.2f ms, luac %7.2f ms, ratio %.2f%s\n", lines, times[0], times[1],
                times[0] / times[1], all_ok ? "" : "  (a run failed)");
  }
}

// 25 000 lines: 1 500 SUBs with code to list, then constants and DIMs for
// the symbol dump.
std::string listing_program() {
  std::string text = TARGET;
  for (int i = 0; i < 1500; ++i)
    text += "SUB " + name("S", i) + "(a)\nb = a + " + std::to_string(i) + "\nPRINT b\nEND SUB\n";
  std::string constants = constants_and_assignments(19000);
  return text + constants.substr(constants.find('\n') + 1);
}

void measure_listing(const TempDir& dir) {
  dir.write("prog.bas", listing_program());
  bool all_ok = false;
  std::vector<double> times =
      best_times({process_run({ZORVBASIC_PATH, "-b", "za", "-c", "prog.bas"}, dir.path()),
                  process_run({ZORVBASIC_PATH, "-b", "za", "-c", "-d", "prog.bas"}, dir.path())},
                 all_ok, PROCESS_ROUNDS, PROCESS_MS);
  std::printf("\nlisting, 25000 lines as a process: -c %.2f ms, -c -d %.2f ms, ratio %.2f%s\n", times[0],
              times[1], times[1] / times[0], all_ok ? "" : "  (a run failed)");
}

}  // namespace

// With an argument, only the shapes whose name contains it are measured,
// and the process comparisons are left out.
int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  TempDir dir;
  if (chdir(dir.path().c_str()) != 0) return 1;
  message_set_sink(discard);
  std::printf("%-34s %-28s %-29s %s\n", "shape", "sizes", "best time of each size",
              "growth 1-2, 2-3");
  for (const Shape& shape : shapes)
    if (std::string(shape.name).find(only) != std::string::npos) measure_shape(dir, shape);
  message_set_sink(nullptr);
  if (!only.empty()) return 0;
  compare_with_luac(dir);
  measure_listing(dir);
  return 0;
}
