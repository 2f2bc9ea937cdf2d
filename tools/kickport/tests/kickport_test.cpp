// kickport as its users run it: argument errors, ports that cannot be opened,
// a pseudo-terminal standing for a board, and the DTR pulse seen by strace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

using testsupport::PtyPair;
using testsupport::ProcessResult;
using testsupport::TempDir;
using testsupport::run_process;

namespace {

ProcessResult run_kickport(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {KICKPORT_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_process(argv);
}

struct FailureCase {
  std::vector<std::string> arguments;
  std::string error_line;
};

TEST(Kickport, RefusesArgumentsItCannotUse) {
  const std::string long_name(5000, 'x');
  const std::vector<FailureCase> cases = {
      {{}, "usage: kickport <port>\n"},
      {{"3", "4"}, "usage: kickport <port>\n"},
      {{"4000"}, "can't open COM4000\n"},
      // The argument is the text after "COM", so COM3 names a port "COMCOM3".
      {{"COM3"}, "can't open COMCOM3\n"},
      {{"/nonexistent/ttyUSB0"}, "can't open /nonexistent/ttyUSB0\n"},
      {{long_name}, "can't open COM" + long_name + "\n"},
      // A device or file that is no terminal has no DTR line to pulse.
      {{"/dev/null"}, "can't open /dev/null\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0].substr(0, 40));
    ProcessResult result = run_kickport(c.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.error_line);
  }
}

TEST(Kickport, PulsesAPseudoTerminalQuietly) {
  PtyPair pty;
  ProcessResult result = run_kickport({pty.slave_path()});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(pty.read(1, 200), "") << "kickport must send no data";
}

TEST(Kickport, LeavesAPortAnotherProgramHolds) {
  PtyPair pty;
  int holder = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  ProcessResult result = run_kickport({pty.slave_path()});
  close(holder);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "can't open " + pty.slave_path() + "\n");
}

// The calls kickport made on its port after opening it, as short words:
// "clear" and "set" for DTR, "sleep {tv_sec=.., tv_nsec=..}" for pauses, "close".
std::vector<std::string> port_calls(const std::string& trace, const std::string& device) {
  std::istringstream lines(trace);
  std::string line, fd;
  std::vector<std::string> calls;
  while (std::getline(lines, line)) {
    if (fd.empty()) {
      size_t result = line.find(") = ");
      if (line.find("\"" + device + "\"") != std::string::npos && result != std::string::npos &&
          line.compare(result + 4, 1, "-") != 0)
        fd = line.substr(result + 4);
      continue;
    }
    if (line.find("ioctl(" + fd + ", TIOCMBIC, [TIOCM_DTR])") == 0) calls.push_back("clear");
    if (line.find("ioctl(" + fd + ", TIOCMBIS, [TIOCM_DTR])") == 0) calls.push_back("set");
    if (line.find("close(" + fd + ")") == 0) calls.push_back("close");
    size_t pause = line.find("{tv_sec=");
    if (line.find("nanosleep(") != std::string::npos && pause != std::string::npos)
      calls.push_back("sleep " + line.substr(pause, line.find('}', pause) + 1 - pause));
  }
  return calls;
}

TEST(Kickport, DropsDtrFor20MsThenRaisesItFor20MsThenCloses) {
  ASSERT_TRUE(testsupport::file_exists(STRACE_PATH)) << "strace is needed (Debian package strace)";
  PtyPair pty;
  TempDir dir;
  const std::string trace_path = dir.file("trace");
  testsupport::RunOptions options;
  // The leak checker stops the process with ptrace of its own, which strace forbids.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  ProcessResult result = run_process(
      {STRACE_PATH, "-o", trace_path, "-e", "trace=open,openat,ioctl,nanosleep,clock_nanosleep,close",
       KICKPORT_PATH, pty.slave_path()},
      options);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  std::vector<std::string> calls = port_calls(testsupport::read_file(trace_path), pty.slave_path());
  auto first_clear = std::find(calls.begin(), calls.end(), "clear");
  ASSERT_NE(first_clear, calls.end()) << testsupport::read_file(trace_path);
  const std::string pause = "sleep {tv_sec=0, tv_nsec=20000000}";
  const std::vector<std::string> pulse = {"clear", pause, "set", pause, "close"};
  EXPECT_EQ(std::vector<std::string>(first_clear, calls.end()), pulse)
      << testsupport::read_file(trace_path);
}

}  // namespace
