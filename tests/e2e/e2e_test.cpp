// Whole programs through the real kit: each .bas fixture (and every example)
// is compiled by `zorvbasic -c` and run by `vboard --run`; standard output,
// standard error and the exit status must be what the files beside it say:
// NAME.out the output, NAME.in the input, NAME.err the error of a program that
// fails, NAME.endless the output of one that runs until it is stopped.
// The full chain runs a program on the virtual board over a pseudo-terminal.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "instruction_set.h"
#include "picture.h"
#include "process.h"

using testsupport::BackgroundProcess;
using testsupport::file_exists;
using testsupport::names_in;
using testsupport::ProcessResult;
using testsupport::PtyPair;
using testsupport::read_file;
using testsupport::run_process;
using testsupport::TempDir;

namespace {

struct Program {
  std::string name;  // the test's name
  std::string source;
  std::string expected_dir;  // where NAME.out, NAME.in and NAME.err lie
};

// Test listings show the source's file name, not the record's bytes.
void PrintTo(const Program& program, std::ostream* out) {
  *out << program.source.substr(program.source.rfind('/') + 1);
}

std::string stem(const std::string& file) { return file.substr(0, file.size() - 4); }

std::vector<Program> programs_in(const std::string& source_dir, const std::string& expected_dir,
                                 const std::string& prefix) {
  std::vector<Program> programs;
  if (DIR* dir = opendir(source_dir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string file = entry->d_name;
      if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".bas") != 0) continue;
      // A library that others INCLUDE is no program of its own: NAME.include says so.
      if (file_exists(expected_dir + "/" + stem(file) + ".include")) continue;
      programs.push_back({prefix + stem(file), source_dir + "/" + file, expected_dir});
    }
    closedir(dir);
  }
  std::sort(programs.begin(), programs.end(),
            [](const Program& a, const Program& b) { return a.name < b.name; });
  return programs;
}

std::string read_if_there(const std::string& path) { return file_exists(path) ? read_file(path) : ""; }

// Compiles a copy of the source in `dir`, with the source's own folder as the
// working directory so that its INCLUDE lines find their files; returns the image path.
std::string compile(const std::string& source, const TempDir& dir) {
  const std::string base = source.substr(source.rfind('/') + 1);
  dir.write(base, read_file(source));
  testsupport::RunOptions options;
  options.working_dir = source.substr(0, source.rfind('/'));
  const ProcessResult compiled = run_process({ZORVBASIC, "-b", "ka", "-c", dir.file(base)}, options);
  const std::string image = dir.file(stem(base) + ".bai");
  EXPECT_EQ(compiled.exit_status, 0) << compiled.out << compiled.err;
  EXPECT_TRUE(file_exists(image)) << compiled.out << compiled.err;
  EXPECT_EQ(compiled.out.find("error"), std::string::npos) << compiled.out;
  return image;
}

// Processor time the process has used, in clock ticks.
long cpu_ticks(int pid) {
  const std::string stat = read_if_there("/proc/" + std::to_string(pid) + "/stat");
  const size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end_of_name + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A program that never ends (a game loop) runs until it has surely reached its
// loop, a second of processor time, and is then stopped: the output so far is
// NAME.endless, and the screen is written all the same.
void run_until_stopped(const std::string& image, const std::string& expected_base, const TempDir& dir) {
  BackgroundProcess run({VBOARD, "--run", image, "--screen", dir.file("screen.png")});
  EXPECT_TRUE(testsupport::eventually([&] { return cpu_ticks(run.pid()) >= sysconf(_SC_CLK_TCK); }))
      << "the program never used a second of processor time";
  EXPECT_EQ(run.stop(SIGINT), 1);
  EXPECT_EQ(run.output(), read_file(expected_base + ".endless"));
  EXPECT_GT(read_png(dir.file("screen.png")).width, 0u);
}

class RunsOnTheHost : public testing::TestWithParam<Program> {};

TEST_P(RunsOnTheHost, OutputAndStatusAsExpected) {
  const Program& program = GetParam();
  const std::string expected_base =
      program.expected_dir + "/" + program.name.substr(program.name.find('_') + 1);
  TempDir dir;
  const std::string image = compile(program.source, dir);
  if (file_exists(expected_base + ".endless")) return run_until_stopped(image, expected_base, dir);
  ASSERT_TRUE(file_exists(expected_base + ".out")) << "no expected output " << expected_base << ".out";
  testsupport::RunOptions options;
  options.stdin_text = read_if_there(expected_base + ".in");
  const ProcessResult run = run_process({VBOARD, "--run", image}, options);
  const std::string expected_err = read_if_there(expected_base + ".err");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out, read_file(expected_base + ".out"));
  EXPECT_EQ(run.err, expected_err);
  EXPECT_EQ(run.exit_status, expected_err.empty() ? 0 : 1);
}

std::string test_name(const testing::TestParamInfo<Program>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, RunsOnTheHost,
                         testing::ValuesIn(programs_in(PROGRAMS_DIR, PROGRAMS_DIR, "program_")), test_name);
INSTANTIATE_TEST_SUITE_P(Examples, RunsOnTheHost,
                         testing::ValuesIn(programs_in(EXAMPLES_DIR, EXAMPLES_EXPECTED_DIR, "example_")),
                         test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RunsOnTheHost);

TEST(Screen, DrawingEndsUpInThePicture) {
  TempDir dir;
  const std::string image = compile(std::string(PROGRAMS_DIR) + "/screen.bas", dir);
  const ProcessResult run = run_process({VBOARD, "--run", image, "--screen", dir.file("screen.png")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Picture picture = read_png(dir.file("screen.png"));
  ASSERT_EQ(picture.width, 160u);
  EXPECT_EQ(picture.at(15, 15), WHITE);
  EXPECT_EQ(picture.at(35, 15), BLACK);
  EXPECT_EQ(picture.at(40, 40), WHITE);  // the top of the H's left stroke, in the colour drawn with last
  EXPECT_EQ(picture.at(41, 40), BLACK);
}

TEST(HostRun, UnreadableAndDamagedImagesAreRefused) {
  TempDir dir;
  dir.write("text.bai", "PRINT 1\n");
  const struct {
    std::string image, error;
  } cases[] = {
      {dir.file("missing.bai"),
       "vboard: cannot open " + dir.file("missing.bai") + ": No such file or directory\n"},
      {dir.file("text.bai"), "vboard: bad image: not a compiled program (no QKBASIC header)\n"},
      {dir.path(), "vboard: cannot open " + dir.path() + ": not a regular file\n"},
      {"/dev/zero", "vboard: cannot open /dev/zero: not a regular file\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = run_process({VBOARD, "--run", c.image});
    EXPECT_EQ(run.exit_status, 1) << c.image;
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
}

// The instruction codes in a `-d` listing: lines "ADDR CODE ..." of four and two hex digits.
std::set<int> listed_codes(const std::string& listing) {
  std::set<int> codes;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    const bool instruction = line.size() > 8 && line[4] == ' ' && line[7] == ' ' &&
                             line.find_first_not_of("0123456789abcdef") == 4 &&
                             std::isxdigit(static_cast<unsigned char>(line[5])) &&
                             std::isxdigit(static_cast<unsigned char>(line[6]));
    if (instruction) codes.insert(std::stoi(line.substr(5, 2), nullptr, 16));
  }
  return codes;
}

// Between them, the programs above run every instruction the compiler can
// emit, so the machine has run each one as the compiler emits it.
TEST(Coverage, ProgramsUseEveryInstruction) {
  std::vector<Program> programs = programs_in(PROGRAMS_DIR, PROGRAMS_DIR, "program_");
  const std::vector<Program> examples = programs_in(EXAMPLES_DIR, EXAMPLES_EXPECTED_DIR, "example_");
  programs.insert(programs.end(), examples.begin(), examples.end());
  std::set<int> seen;
  for (const Program& program : programs) {
    TempDir dir;
    const std::string base = program.source.substr(program.source.rfind('/') + 1);
    dir.write(base, read_file(program.source));
    testsupport::RunOptions options;
    options.working_dir = program.source.substr(0, program.source.rfind('/'));
    const ProcessResult listed = run_process({ZORVBASIC, "-b", "ka", "-d", "-c", dir.file(base)}, options);
    ASSERT_EQ(listed.out.find("error"), std::string::npos) << base << "\n" << listed.out;
    const std::set<int> codes = listed_codes(listed.out);
    EXPECT_FALSE(codes.empty()) << base;
    seen.insert(codes.begin(), codes.end());
  }
  for (const auto& instruction : testsupport::golden_instruction_set().instructions)
    EXPECT_EQ(seen.count(instruction.code), 1u) << instruction.mnemonic << " appears in no program's listing";
}

// zorvbasic writes NAME.map beside NAME.bai; vboard believes it only for the
// image it was made for, and names the address alone without it.
TEST(LineMap, RunTimeErrorsNameTheSourceLineOnlyWithTheImagesOwnMap) {
  TempDir dir;
  const std::string image = compile(std::string(PROGRAMS_DIR) + "/runtime_error.bas", dir);
  const std::string map = dir.file("runtime_error.map");
  ASSERT_TRUE(file_exists(map));
  EXPECT_EQ(read_file(map).rfind("zorvbasic line map 1\nimage ", 0), 0u) << read_file(map);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"runtime_error.bas", "runtime_error.bai", "runtime_error.map", "runtime_error.sym"}));
  const std::string address_form = "vboard: run-time error at 0013: division by zero\n";
  EXPECT_EQ(run_process({VBOARD, "--run", image}).err,
            "vboard: run-time error in runtime_error.bas, line 4: division by zero (code 0013)\n");

  dir.write("runtime_error.bai", read_file(image) + std::string(1, '\xff'));  // padding the loader ignores
  const ProcessResult stale = run_process({VBOARD, "--run", image});
  EXPECT_EQ(stale.out, "before\n");
  EXPECT_EQ(stale.err, address_form);

  dir.write("runtime_error.map", "zorvbasic line map 1\ngarbage\n");
  EXPECT_EQ(run_process({VBOARD, "--run", image}).err, address_form);
  ASSERT_EQ(std::remove(map.c_str()), 0);
  EXPECT_EQ(run_process({VBOARD, "--run", image}).err, address_form);
  ASSERT_EQ(mkdir(map.c_str(), 0755), 0);  // a folder of the map's name is no map
  EXPECT_EQ(run_process({VBOARD, "--run", image}).err, address_form);
}

// Every byte of a file name survives the map: a line feed, a tab and a DEL
// in the name of an INCLUDEd file come back in vboard's report.
TEST(LineMap, AnyByteOfAFileNameSurvivesTheMap) {
  TempDir dir;
  const std::string odd = "odd\nname\t\x7f.bas";
  dir.write(odd, "SUB FAIL(x)\n  PRINT 1 / x\nEND SUB\n");
  dir.write("main.bas", "OPTION target = \"kvx\"\nINCLUDE \"odd\\nname\\t\x7f.bas\"\nFAIL(0)\n");
  const std::string image = compile(dir.file("main.bas"), dir);
  const std::string map = read_file(dir.file("main.map"));
  EXPECT_NE(map.find("\nfile odd\\nname\\x09\\x7f.bas\n"), std::string::npos) << map;
  const std::string err = run_process({VBOARD, "--run", image}).err;
  EXPECT_EQ(err.rfind("vboard: run-time error in " + odd + ", line 2: division by zero (code ", 0), 0u) << err;
}

TEST(LineMap, FailedCompileWritesNoMap) {
  TempDir dir;
  dir.write("broken.bas", "OPTION target = \"kvx\"\nPRINT 1\nPRINT (\n");
  const ProcessResult compiled = run_process({ZORVBASIC, "-b", "ka", "-c", dir.file("broken.bas")});
  EXPECT_NE(compiled.out.find("error"), std::string::npos) << compiled.out;
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"broken.bas"});
}

// Without --seed every run draws the same numbers; a seed draws others, the same each time.
TEST(HostRun, SeedChoosesTheRandomNumbers) {
  TempDir dir;
  dir.write("dice.bas", "OPTION target = \"kvx\"\nFOR i = 1 TO 6\n  PRINT RND(100); \" \";\nNEXT i\n");
  const std::string image = compile(dir.file("dice.bas"), dir);
  const auto draws = [&](std::vector<std::string> seed) {
    std::vector<std::string> command = {VBOARD, "--run", image};
    command.insert(command.end(), seed.begin(), seed.end());
    const ProcessResult run = run_process(command);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return run.out;
  };
  const std::string fixed = draws({});
  EXPECT_EQ(draws({}), fixed);
  EXPECT_EQ(draws({"--seed", "42"}), draws({"--seed", "42"}));
  EXPECT_NE(draws({"--seed", "42"}), fixed);
  EXPECT_NE(draws({"--seed", "42"}), draws({"--seed", "43"}));
  for (const char* bad : {"-1", "4294967296", "12x", ""}) {
    const ProcessResult run = run_process({VBOARD, "--run", image, "--seed", bad});
    EXPECT_EQ(run.exit_status, 1) << bad;
    EXPECT_EQ(run.err.rfind(std::string("vboard: bad seed ") + bad + "\n", 0), 0u) << run.err;
  }
}

// --seed random takes a new seed each run and tells it, so that the run can be repeated.
TEST(HostRun, RandomSeedIsToldAndRepeatsWithSeedN) {
  TempDir dir;
  dir.write("dice.bas", "OPTION target = \"kvx\"\nFOR i = 1 TO 6\n  PRINT RND(100); \" \";\nNEXT i\n");
  const std::string image = compile(dir.file("dice.bas"), dir);
  std::set<std::string> seeds;
  for (int run_number = 0; run_number < 2; run_number++) {
    const ProcessResult run = run_process({VBOARD, "--run", image, "--seed", "random"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string prefix = "vboard: random seed ";
    ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    const std::string seed = run.err.substr(prefix.size(), run.err.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(run.err, prefix + seed + " (--seed " + seed + " repeats this run)\n");
    const ProcessResult repeated = run_process({VBOARD, "--run", image, "--seed", seed});
    EXPECT_EQ(repeated.out, run.out) << "seed " << seed;
    EXPECT_EQ(repeated.err, "");
    seeds.insert(seed);
  }
  EXPECT_EQ(seeds.size(), 2u) << "two runs took the same seed from the clock";
}

bool wait_for_file(const std::string& path, int timeout_ms = testsupport::PATIENCE_MS) {
  return testsupport::eventually([&] { return file_exists(path); }, timeout_ms);
}

// vboard plays the board; zorvbasic compiles an example, downloads it and
// opens its terminal with a pseudo-terminal as the keyboard; the program's
// questions and the typed answers cross the serial line both ways.
TEST(FullChain, ExampleTalksThroughTheTerminal) {
  TempDir dir;
  BackgroundProcess board({VBOARD, "-b", "ka", "--link", dir.file("port"), "--flash", dir.file("flash")});
  ASSERT_TRUE(wait_for_file(dir.file("port"))) << board.output();
  dir.write("hello.bas", read_file(std::string(EXAMPLES_DIR) + "/hello.bas"));

  PtyPair keyboard;
  testsupport::RunOptions options;
  options.env = {"KEYBOARD=" + keyboard.slave_path()};
  BackgroundProcess terminal({"/bin/sh", "-c", "exec \"$@\" < \"$KEYBOARD\"", "sh", ZORVBASIC, "-b", "ka",
                              "-p", dir.file("port"), "-t", dir.file("hello.bas")},
                             options);
  ASSERT_TRUE(terminal.wait_for_output("What is your name")) << terminal.output();
  keyboard.write("Ada\r");
  ASSERT_TRUE(terminal.wait_for_output("How old are you")) << terminal.output();
  keyboard.write("42\r");
  EXPECT_TRUE(terminal.wait_for_output("In 58 years you will be 100.\r\n")) << terminal.output();
  // The board echoes what it reads, and its lines end with CR LF as a terminal wants them.
  EXPECT_NE(terminal.output().find("What is your name? Ada\r\nHello, Ada!\r\nHow old are you? 42\r\n"),
            std::string::npos)
      << terminal.output();
  EXPECT_EQ(terminal.stop(SIGINT), 0);
}

// What the board's trace shows crossing the line in one direction ("in" or
// "out") since the program in flash last started.
std::string traced_bytes(const std::string& trace_path, const std::string& direction) {
  std::istringstream lines(read_file(trace_path));
  std::string line, bytes;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string time, word;
    words >> time >> word;
    if (word == "run") bytes.clear();
    if (word != direction) continue;
    for (std::string hex; words >> hex;) bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
  }
  return bytes;
}

bool wait_for_traced(const std::string& trace_path, const std::string& direction, const std::string& text) {
  return testsupport::eventually(
      [&] { return traced_bytes(trace_path, direction).find(text) != std::string::npos; });
}

// Started with standard output closed, the terminal must not take that
// number for the serial port: the board's prompt would come back to the
// board as typed keys. The board reads the typed name alone.
TEST(FullChain, TerminalWithStandardOutputClosedSendsOnlyTheKeys) {
  TempDir dir;
  BackgroundProcess board({VBOARD, "-b", "ka", "--link", dir.file("port"), "--flash", dir.file("flash"),
                           "--trace", dir.file("trace")});
  ASSERT_TRUE(wait_for_file(dir.file("port"), 30000)) << board.output();
  dir.write("hello.bas", read_file(std::string(EXAMPLES_DIR) + "/hello.bas"));

  PtyPair keyboard;
  testsupport::RunOptions options;
  options.env = {"KEYBOARD=" + keyboard.slave_path()};
  BackgroundProcess terminal({"/bin/sh", "-c", "exec \"$@\" < \"$KEYBOARD\" >&-", "sh", ZORVBASIC, "-b", "ka",
                              "-p", dir.file("port"), "-t", dir.file("hello.bas")},
                             options);
  ASSERT_TRUE(wait_for_traced(dir.file("trace"), "out", "What is your name? "))
      << "the board never asked: " << traced_bytes(dir.file("trace"), "out");
  keyboard.write("Ada\r");
  ASSERT_TRUE(wait_for_traced(dir.file("trace"), "out", "How old are you? "))
      << "the board never asked again: " << traced_bytes(dir.file("trace"), "out");
  EXPECT_EQ(traced_bytes(dir.file("trace"), "in"), "Ada\r");
  EXPECT_NE(traced_bytes(dir.file("trace"), "out").find("Hello, Ada!"), std::string::npos);
  terminal.stop(SIGINT);
}

}  // namespace
