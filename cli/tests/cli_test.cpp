// zorvbasic as its users run it: the argument rules and help texts, compiling,
// downloading to a board that the test plays on a pseudo-terminal, and the
// port names that reach the terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "version.h"

using testsupport::ProcessResult;
using testsupport::PtyPair;
using testsupport::RunOptions;
using testsupport::TempDir;

namespace {

const std::string kUsage =
    "usage: zorvbasic\n"
    "         [ -b za | zp | ka | kp ]   select a Zorvandel AVR/PIC or KVX AVR/PIC board\n"
    "         [ -c ]                     compile only and don't download\n"
    "         [ -d ]                     print a bytecode listing while compiling\n"
    "         [ -l ]                     list the serial ports present and exit\n"
    "         [ -p <port> ]              serial port (default is COM1)\n"
    "         [ -t ]                     enter terminal mode after optional compile/download\n"
    "         [ <name>.<ext> ]           <source>.bas or <compiled>.bai\n"
    "\n"
    "   for example:\n"
    "\n"
    "     zorvbasic -p COM6 pong.bas\n"
    "\n"
    "   will download the file 'pong.bas' to on-chip flash using serial port COM6\n"
    "\n"
    "   and:\n"
    "\n"
    "     zorvbasic life.bai\n"
    "\n"
    "   will download the already compiled file to on-chip flash\n"
    "\n"
    "   Terminal mode is entered only if -t is given. It follows the compile\n"
    "   and download, if any, whether or not they succeeded, and displays any\n"
    "   output produced by the program on the board; the keys you type are\n"
    "   sent to the board. Press the interrupt key (Ctrl+C) to leave it.\n";

const std::string kBoardError =
    "error: please specify either board type:\n"
    "         -b za     for Zorvandel AVR\n"
    "         -b zp     for Zorvandel PIC\n"
    "         -b ka     for KVX AVR\n"
    "         -b kp     for KVX PIC\n";

// What the compiler reports for a program that has no code of its own.
const std::string kHaltOnlySizeReport =
    "code size:     1\n"
    "variable size: 0\n"
    "stack size:    200\n"
    "heap size:     1112\n"
    "total sram:    1312\n";

const std::string kTargetSource = "OPTION target = \"kvx\"\n";

ProcessResult zorvbasic(const std::vector<std::string>& arguments, const TempDir& dir,
                        RunOptions options = RunOptions()) {
  std::vector<std::string> argv = {ZORVBASIC_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  options.working_dir = dir.path();
  return testsupport::run_process(argv, options);
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& a : arguments) text += "[" + a.substr(0, 60) + "] ";
  return text;
}

bool holds_an_image(const TempDir& dir) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.path().extension() == ".bai") return true;
  return false;
}

// Plays a PIC boot loader: answers each 1540-byte packet with 0x01 until the
// end byte comes (or nothing does). Returns every byte it received.
std::string play_pic_board(PtyPair& board) {
  std::string wire;
  for (;;) {
    std::string kind = board.read(1, 30000);
    wire += kind;
    if (kind != "\x03") return wire;
    std::string rest = board.read(1539, 30000);
    wire += rest;
    if (rest.size() != 1539) return wire;
    board.write("\x01");
  }
}

// The text with each decimal number such as "0.4" replaced by "T": elapsed
// times differ from run to run, their form does not.
std::string with_times_masked(const std::string& text) {
  auto digit_at = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
  std::string masked;
  for (size_t i = 0; i < text.size();) {
    size_t point = i;
    while (digit_at(point)) point++;
    size_t end = point + 1;
    while (digit_at(end)) end++;
    if (point > i && point < text.size() && text[point] == '.' && end > point + 1) {
      masked += "T";
      i = end;
    } else {
      masked += text[i++];
    }
  }
  return masked;
}

// Bytes the program left on the board's line; it has ended, so they are all there.
std::string wire_left(PtyPair& board, size_t expected_size) {
  return board.read(expected_size + 1, 300);
}

TEST(CommandLine, RefusesArgumentsWithTheHelpTexts) {
  TempDir dir;
  for (const char* name : {"prog.bas", "one.bas", "two.bas", "prog.txt", "prog", "prog.bas.txt"})
    dir.write(name, kTargetSource);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, kBoardError},
      {{"prog.bas"}, kBoardError},
      {{"-c", "-t", "-d", "-p", "COM3", "prog.bas"}, kBoardError},
      // The board is asked for before the file's extension is looked at.
      {{"prog.txt"}, kBoardError},
      {{"-b"}, kUsage},
      {{"-b", "zx"}, kUsage},
      {{"-bzax"}, kUsage},
      // A value is never read as an option: "-c" is no board code.
      {{"-b", "-c"}, kUsage},
      {{"-B", "za"}, kUsage},
      {{"-h"}, kUsage},
      {{"-help"}, kUsage},
      {{"--helpme"}, kUsage},
      // --help as the value of -p is a port name, so the board is missing.
      {{"-p", "--help"}, kBoardError},
      {{"-b", "za", "-x"}, kUsage},
      {{"-b", "za", "-"}, kUsage},
      {{"-b", "za", "-p"}, kUsage},
      {{"-b", "za", "one.bas", "two.bas"}, kUsage},
      // A second file name is refused when it is met, before the board check.
      {{"one.bas", "two.bas"}, kUsage},
      {{"-b", "za", "prog.txt"}, kUsage},
      {{"-b", "za", "prog"}, kUsage},
      {{"-b", "za", "prog.bas.txt"}, kUsage},
      {{"-b", "za", ""}, kUsage},
  };
  for (const auto& [arguments, error_text] : cases) {
    SCOPED_TRACE(describe(arguments));
    ProcessResult result = zorvbasic(arguments, dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, error_text);
    EXPECT_FALSE(holds_an_image(dir)) << "nothing may be compiled";
  }
}

TEST(CommandLine, AcceptsEveryOptionFormAndDoesNothingWithoutAFile) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {"-b", "za"},
      {"-bza"},
      {"-b", "ZA", "-c"},
      {"-bKp", "-cx", "-dy"},
      {"-p", "COM3", "-b", "zp"},
      {"-pCOM3", "-b", "ka", "-b", "kp"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(describe(arguments));
    ProcessResult result = zorvbasic(arguments, dir);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWhereverTheyStand) {
  TempDir dir;
  dir.write("prog.bas", kTargetSource);
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"-b", "za", "--help"}, {"prog.bas", "--help", "-x"}}) {
    SCOPED_TRACE(describe(arguments));
    ProcessResult result = zorvbasic(arguments, dir);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.err, "");
  }
  ProcessResult version = zorvbasic({"-c", "--version", "prog.bas"}, dir);
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "zorvbasic " ZORV_VERSION "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_FALSE(holds_an_image(dir)) << "nothing may be compiled";
}

// The list names devices of this machine; whatever it holds, each line is a
// device that exists, and a stable name says which device it leads to.
TEST(CommandLine, PortListNamesDevicesThatExist) {
  TempDir dir;
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"-l"}, {"-b", "za", "-lx"}}) {
    SCOPED_TRACE(describe(arguments));
    ProcessResult result = zorvbasic(arguments, dir);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      size_t arrow = line.find(" -> ");
      std::string name = line.substr(0, arrow);
      EXPECT_EQ(name.rfind("/dev/", 0), 0u) << line;
      EXPECT_TRUE(std::filesystem::exists(name)) << line;
      if (arrow != std::string::npos) {
        EXPECT_EQ(name.rfind("/dev/serial/by-id/", 0), 0u) << line;
        EXPECT_TRUE(std::filesystem::equivalent(name, line.substr(arrow + 4))) << line;
      }
    }
  }
}

TEST(Download, BoardCodeChoosesTheBootProtocol) {
  TempDir dir;
  dir.write("empty.bai", "");
  const std::string avr_enter = "\x50\x20";
  const std::string pic_end = std::string(1, '\0');
  struct Case {
    std::vector<std::string> board_arguments;
    bool avr;
  };
  const std::vector<Case> cases = {
      {{"-b", "ZA"}, true},        {{"-bza"}, true},       {{"-b", "Ka"}, true},
      {{"-bzp"}, false},           {{"-b", "KP"}, false},  {{"-b", "zp", "-b", "ka"}, true},
      {{"-b", "ka", "-b", "zp"}, false},
      // -c has nothing to compile in an image, which is downloaded all the same.
      {{"-c", "-bkp"}, false},
  };
  bool joined_port = false;
  for (const auto& c : cases) {
    PtyPair board;
    std::vector<std::string> arguments = c.board_arguments;
    if (joined_port) arguments.push_back("-p" + board.slave_path());
    else arguments.insert(arguments.end(), {"-p", board.slave_path()});
    joined_port = !joined_port;
    arguments.push_back("empty.bai");
    SCOPED_TRACE(describe(arguments));

    ProcessResult result = zorvbasic(arguments, dir);
    if (c.avr) {
      // Nobody answers the request to enter programming mode.
      EXPECT_EQ(wire_left(board, avr_enter.size()), avr_enter);
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.out, " -- failed\nDownload failed: empty.bai\n");
      EXPECT_NE(result.err, "");
    } else {
      // A PIC board reads no answer to the end byte, so an empty image succeeds.
      EXPECT_EQ(wire_left(board, pic_end.size()), pic_end);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(Download, ShowsProgressOnlyWhenStandardErrorIsATerminal) {
  TempDir dir;
  dir.write("prog.bai", std::string(1025, 'x'));
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "standard error is a terminal" : "standard error is a pipe");
    PtyPair board, error_terminal;
    std::vector<std::string> arguments = {"-b", "zp", "-p", board.slave_path(), "prog.bai"};
    std::string wire;
    std::thread board_thread([&] { wire = play_pic_board(board); });
    ProcessResult result;
    if (terminal) {
      std::vector<std::string> argv = {"/bin/sh", "-c", "tty=$1; shift; exec \"$@\" 2>\"$tty\"", "sh",
                                       error_terminal.slave_path(), ZORVBASIC_PATH};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      RunOptions options;
      options.working_dir = dir.path();
      result = testsupport::run_process(argv, options);
    } else {
      result = zorvbasic(arguments, dir);
    }
    board_thread.join();

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(wire.size(), 2 * 1540 + 1u);
    std::string progress = error_terminal.read_until("\n", terminal ? 10000 : 300);
    if (terminal) {
      EXPECT_EQ(with_times_masked(progress), "\r1 of 2 blocks sent, T s\r2 of 2 blocks sent, T s\n");
    } else {
      EXPECT_EQ(progress, "");
    }
  }
}

// The image is read before the port is opened, so a name that cannot be a
// file is the cause even with a port that does not exist.
TEST(Download, FailureNamesTheImageAndTheCause) {
  TempDir dir;
  dir.write("prog.bai", "x");
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.bai").c_str()), 0);  // an image that never ends
  const std::string long_image = std::string(300, 'd') + "/" + std::string(200, 'i') + ".bai";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"prog.bai", "can't open serial port /nonexistent/ttyUSB9: No such file or directory"},
      {long_image, "can't open image file " + long_image + ": File name too long"},
      {"zero.bai", "can't open image file zero.bai: not a regular file"},
  };
  for (const auto& [image, cause] : cases) {
    SCOPED_TRACE(image.substr(0, 40));
    ProcessResult result = zorvbasic({"-b", "za", "-p", "/nonexistent/ttyUSB9", image}, dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "Download failed: " + image + "\n");
    // One line on standard error says why.
    EXPECT_EQ(result.err, cause + "\n");
  }
}

// The cause of a board that stops answering names the port the download used.
TEST(Download, NoAnswerNamesThePort) {
  TempDir dir;
  dir.write("prog.bai", "x");
  PtyPair board;
  ProcessResult result = zorvbasic({"-b", "za", "-p", board.slave_path(), "prog.bai"}, dir);
  EXPECT_EQ(result.out, " -- failed\nDownload failed: prog.bai\n");
  EXPECT_EQ(result.err, "no answer from the board on " + board.slave_path() + " at enter programming mode\n");
}

TEST(Terminal, ReceivesThePortWithABareNumberRewritten) {
  TempDir dir;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-t", "-p", "4711"}, "COM4711"},
      {{"-tq", "-p4711"}, "COM4711"},
      {{"-t", "-p", "0042x"}, "COM42"},
      {{"-t", "-p", "0"}, "COM0"},
      {{"-t", "-p", "99999999999"}, "COM2147483647"},
      {{"-t", "-p", "4711", "-p", "4712"}, "COM4712"},
      {{"-t", "-pCOM4711"}, "COM4711"},
      {{"-t", "-p", "x4711"}, "x4711"},
      {{"-t", "-p", "/nonexistent/tty"}, "/nonexistent/tty"},
  };
  for (const auto& [terminal_arguments, port] : cases) {
    std::vector<std::string> arguments = {"-b", "za"};
    arguments.insert(arguments.end(), terminal_arguments.begin(), terminal_arguments.end());
    SCOPED_TRACE(describe(arguments));
    ProcessResult result = zorvbasic(arguments, dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("error: can't open serial port: " + port + "\n", 0), 0u) << result.err;
  }
}

TEST(Terminal, DefaultPortIsCom1) {
  ASSERT_TRUE(testsupport::file_exists(STRACE_PATH)) << "strace is needed (Debian package strace)";
  TempDir dir;
  // COM1 is a real port on many machines: strace makes its open fail, so
  // nothing is ever sent to it.
  RunOptions options;
  options.working_dir = dir.path();
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  ProcessResult result = testsupport::run_process(
      {STRACE_PATH, "-o", dir.file("trace"), "-P", "/dev/ttyS0", "-e", "trace=open,openat",
       "-e", "inject=open,openat:error=ENOENT", ZORVBASIC_PATH, "-b", "za", "-t"},
      options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err.rfind("error: can't open serial port: COM1\n", 0), 0u) << result.err;
}

TEST(Compile, MissingSourceIsReportedAndNothingIsDownloaded) {
  TempDir dir;
  PtyPair board;
  ProcessResult result = zorvbasic({"-b", "kp", "-p", board.slave_path(), "missing.bas"}, dir);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "error: opening 'missing.bas'\n  missing.bas: No such file or directory\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(testsupport::file_exists(dir.file("missing.bai"))) << "a source never read leaves no image";
  EXPECT_EQ(wire_left(board, 0), "");
}

TEST(Compile, EmptySourceGivesAHaltImageAndFailsForWantOfATarget) {
  TempDir dir;
  dir.write("empty.bas", "");
  PtyPair board;
  ProcessResult result = zorvbasic({"-b", "za", "-p", board.slave_path(), "empty.bas"}, dir);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, kHaltOnlySizeReport +
                            "error: target unknown, please add an OPTION target = [ kvx | zorvandel ] "
                            "to your source file\n");
  EXPECT_EQ(result.err, "");
  std::string image = testsupport::read_file(dir.file("empty.bai"));
  ASSERT_EQ(image.size(), 31u);
  EXPECT_EQ(image.substr(0, 8), std::string("QKBASIC", 8));
  EXPECT_EQ(image[10], '\0') << "no target";
  EXPECT_EQ(image[30], '\0') << "HALT";
  EXPECT_EQ(wire_left(board, 0), "");
}

TEST(Compile, TerminalFollowsAFailedCompile) {
  TempDir dir;
  ProcessResult result = zorvbasic({"-b", "za", "-t", "-p", "4711", "missing.bas"}, dir);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "error: opening 'missing.bas'\n  missing.bas: No such file or directory\n");
  EXPECT_EQ(result.err.rfind("error: can't open serial port: COM4711\n", 0), 0u) << result.err;
}

// A listing of some thousand lines leaves standard output in a few large
// writes, not in one or two per line.
TEST(Compile, TheListingLeavesInAFewLargeWrites) {
  ASSERT_TRUE(testsupport::file_exists(STRACE_PATH)) << "strace is needed (Debian package strace)";
  TempDir dir;
  std::string source = kTargetSource;
  for (int i = 0; i < 400; ++i) source += "PRINT x" + std::to_string(i) + "\n";
  dir.write("prog.bas", source);
  RunOptions options;
  options.working_dir = dir.path();
  // The leak checker stops the process with ptrace of its own, which strace forbids.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  ProcessResult result = testsupport::run_process(
      {STRACE_PATH, "-o", dir.file("trace"), "-e", "trace=write", ZORVBASIC_PATH, "-b", "za", "-c", "-d",
       "prog.bas"},
      options);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("0000 21 00 00 GREF 0000\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  018f: x399 0000\ncode size:"), std::string::npos) << result.out;
  std::string trace = testsupport::read_file(dir.file("trace"));
  int writes = 0;
  for (size_t at = trace.find("write(1,"); at != std::string::npos; at = trace.find("write(1,", at + 1))
    ++writes;
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 4) << trace.substr(0, 2000);
}

// Leaving the terminal with the interrupt key keeps the verdict on the
// compile before it: 1 after a failed compile, 0 after a good one.
TEST(Compile, InterruptedTerminalEndsWithTheCompileVerdict) {
  const struct {
    const char* source;
    int status;
  } cases[] = {{"OPTION target = \"kvx\"\n", 0}, {"PRINT (\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir;
    dir.write("prog.bas", std::string(c.source));
    PtyPair board;
    RunOptions in_dir;
    in_dir.working_dir = dir.path();
    testsupport::BackgroundProcess terminal({ZORVBASIC_PATH, "-b", "za", "-c", "-t", "-p", board.slave_path(), "prog.bas"},
                                            in_dir);
    // Bytes from the board show once the terminal runs; the first may be sent before it opened the port.
    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown; attempt++) {
      board.write("~");
      shown = terminal.wait_for_output("~", 200);
    }
    ASSERT_TRUE(shown) << terminal.output();
    EXPECT_EQ(terminal.stop(SIGINT), c.status);
  }
}

TEST(Compile, CompileOnlyNamesTheImageAfterTheSource) {
  TempDir dir;
  const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(120, 'c');
  std::filesystem::create_directories(dir.file("v1.2"));
  std::filesystem::create_directories(dir.file(deep));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"prog.bas", "prog.bai"},
      {"Prog.BAS", "Prog.bai"},
      {"my.prog.bas", "my.prog.bai"},
      {"v1.2/prog.bas", "v1.2/prog.bai"},
      {deep + "/prog.bas", deep + "/prog.bai"},
  };
  for (const auto& [source, image] : cases) {
    SCOPED_TRACE(source.substr(0, 40));
    dir.write(source, kTargetSource);
    PtyPair board;
    ProcessResult result = zorvbasic({"-b", "kp", "-c", "-p", board.slave_path(), source}, dir);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, kHaltOnlySizeReport);
    EXPECT_EQ(result.err, "");
    std::string written = testsupport::read_file(dir.file(image));
    ASSERT_EQ(written.size(), 31u);
    EXPECT_EQ(written[10], '\1') << "target kvx";
    EXPECT_EQ(wire_left(board, 0), "") << "-c must not download";
  }
}

TEST(Compile, ListingIsPrintedWithDashD) {
  TempDir dir;
  dir.write("prog.bas", kTargetSource);
  ProcessResult result = zorvbasic({"-b", "kp", "-c", "-d", "prog.bas"}, dir);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("main:\n0000 00       HALT\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - kHaltOnlySizeReport.size()), kHaltOnlySizeReport);
}

TEST(Compile, CompiledImageIsDownloaded) {
  TempDir dir;
  dir.write("prog.bas", kTargetSource);
  PtyPair board;
  std::string wire;
  std::thread board_thread([&] { wire = play_pic_board(board); });
  ProcessResult result = zorvbasic({"-b", "kp", "-p", board.slave_path(), "prog.bas"}, dir);
  board_thread.join();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, kHaltOnlySizeReport);
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(wire.size(), 1540 + 1u);
  // The packet header, then the image's first bytes in groups of two and a filler.
  EXPECT_EQ(wire.substr(0, 10), std::string("\x03\x00\x80\x00QK\x00" "BA\x00", 10));
}

}  // namespace
