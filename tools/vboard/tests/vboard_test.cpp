// The virtual board as a program: its boot loaders, reset on open, flash file,
// pacing and options, driven over its real pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "process.h"
#include "vboard_driver.h"

namespace {

using vboardtest::sample_image;
using vboardtest::VBoard;

// The test's own end of the board's serial line.
class Port {
 public:
  Port(const std::string& path, speed_t speed) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) throw std::runtime_error("can't open " + path);
    termios settings;
    tcgetattr(fd_, &settings);
    cfmakeraw(&settings);
    cfsetspeed(&settings, speed);
    // As the kit's serial layer opens a port: what waited before is dropped.
    tcsetattr(fd_, TCSAFLUSH, &settings);
  }
  ~Port() { close(fd_); }
  void write(const std::string& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write failed");
  }
  std::string read_until(const std::string& text, int timeout_ms = testsupport::PATIENCE_MS) {
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (data.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready = {fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      data.append(buffer, static_cast<size_t>(got));
    }
    return data;
  }

 private:
  int fd_ = -1;
};

const std::string SYNC = std::string("\x30\x20", 2);
const std::string INSYNC_OK = "\x14\x10";

// A flash file of the board's size holding zeros: not erased, and no program,
// so a board that starts it reports the bad image on its line.
std::vector<std::string> junk_flash(const testsupport::TempDir& dir, const std::string& board) {
  size_t size = board == "za" || board == "ka" ? 65536 : 393216;
  dir.write("junk.flash", std::string(size, '\0'));
  return {"--flash", dir.file("junk.flash")};
}

testsupport::ProcessResult run_avrdude(const std::string& device, const std::string& operation) {
  return testsupport::run_process({AVRDUDE_PATH, "-c", "arduino", "-p", "atmega644p", "-b", "57600", "-D", "-P",
                                   device, "-U", operation},
                                  {{}, {}, {}, 120000});
}

TEST(VBoard, AvrdudeUploadsAndVerifiesAndTheFlashIsKept) {
  testsupport::TempDir dir;
  std::string image = sample_image(3000, 5);
  dir.write("image.bin", image);
  dir.write("other.bin", sample_image(3000, 6));
  std::string flash = dir.file("flash.bin");
  {
    VBoard board("za", {"--flash", flash});
    auto upload = run_avrdude(board.device(), "flash:w:" + dir.file("image.bin") + ":r");
    EXPECT_EQ(upload.exit_status, 0) << upload.err;
    EXPECT_NE(upload.err.find("3000 bytes of flash verified"), std::string::npos) << upload.err;
  }
  std::string kept = testsupport::read_file(flash);
  ASSERT_EQ(kept.size(), 65536u);
  EXPECT_EQ(kept.substr(0, 3000), image);
  EXPECT_EQ(kept.substr(3000, 200), std::string(200, '\xFF')) << "the rest stays erased";

  // A new board process on the same flash still holds the image, and verifying
  // another image against it fails.
  VBoard board("ka", {"--flash", flash});
  auto verify = run_avrdude(board.device(), "flash:v:" + dir.file("image.bin") + ":r");
  EXPECT_EQ(verify.exit_status, 0) << verify.err;
  auto mismatch = run_avrdude(board.device(), "flash:v:" + dir.file("other.bin") + ":r");
  EXPECT_NE(mismatch.exit_status, 0) << mismatch.err;
  EXPECT_NE(mismatch.err.find("mismatch"), std::string::npos) << mismatch.err;
}

// After the host ends a download the program in flash starts, talking on the
// line; an empty flash holds no program, which it says.
TEST(VBoard, EndOfDownloadStartsTheProgramAndAnOpenResetsTheBoard) {
  const struct {
    const char* board;
    speed_t speed;
    std::string finish;
    std::string answer;
  } cases[] = {{"za", B57600, std::string("\x51\x20", 2), INSYNC_OK},
               {"kp", B115200, std::string(1, '\0'), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    testsupport::TempDir dir;
    VBoard board(c.board, junk_flash(dir, c.board));
    {
      Port port(board.device(), c.speed);
      port.write(c.finish);
      std::string said = port.read_until("\r\n");
      EXPECT_EQ(said.substr(0, c.answer.size()), c.answer);
      EXPECT_EQ(said.substr(c.answer.size(), 8), "vboard: ") << said;
      EXPECT_EQ(board.count("run"), 1);
    }
    // Reopening resets into the boot loader, which answers the AVR sync.
    if (std::string(c.board) == "za") {
      Port port(board.device(), c.speed);
      port.write(SYNC);
      EXPECT_EQ(port.read_until(INSYNC_OK), INSYNC_OK);
    }
  }
}

// The boot loader waits one second after the last command before it starts
// the program; opening the port again resets the board into its boot loader.
TEST(VBoard, BootLoaderWaitsOneSecondThenAnOpenResetsTheBoard) {
  testsupport::TempDir dir;
  VBoard board("za", junk_flash(dir, "za"));
  {
    Port port(board.device(), B57600);
    port.write(SYNC);
    EXPECT_EQ(port.read_until(INSYNC_OK), INSYNC_OK);
    ASSERT_TRUE(board.wait_for("run"));
    EXPECT_EQ(port.read_until("\r\n").substr(0, 8), "vboard: ") << "the program's message";
  }
  auto trace = board.trace();
  double answered = 0, started = 0;
  for (const auto& entry : trace) {
    if (entry.kind == "out" && answered == 0) answered = entry.seconds;
    if (entry.kind == "run") started = entry.seconds;
  }
  EXPECT_GE(started - answered, 0.95);
  Port port(board.device(), B57600);
  port.write(SYNC);
  EXPECT_EQ(port.read_until(INSYNC_OK), INSYNC_OK);
  EXPECT_EQ(board.count("open"), 2);
}

// A new board has nothing in flash: after its boot loader's second it starts
// nothing and says nothing.
TEST(VBoard, ErasedFlashStartsNoProgram) {
  VBoard board("za");
  Port port(board.device(), B57600);
  port.write(SYNC);
  EXPECT_EQ(port.read_until(INSYNC_OK), INSYNC_OK);
  EXPECT_EQ(port.read_until("\n", 3000), "");
  EXPECT_EQ(board.count("run"), 0);
}

// DISPLAY writes to the board's display, which is the virtual board's own
// standard output; PRINT stays on the serial line.
TEST(VBoard, DisplayOutputGoesToTheBoardsStandardOutput) {
  testsupport::TempDir dir;
  dir.write("show.bas", "OPTION target = \"kvx\"\nDISPLAY \"on the display\"\nPRINT \"on the line\"\n");
  testsupport::RunOptions in_dir;
  in_dir.working_dir = dir.path();
  VBoard board("ka");
  auto download = testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-p", board.device(), "show.bas"}, in_dir);
  ASSERT_EQ(download.exit_status, 0) << download.out << download.err;
  Port port(board.device(), B57600);
  port.write(SYNC);  // the open reset the board: let its boot loader time out again
  std::string line = port.read_until("on the line");
  EXPECT_NE(line.find("on the line"), std::string::npos) << line;
  EXPECT_EQ(line.find("on the display"), std::string::npos) << line;
  EXPECT_TRUE(board.process().wait_for_output("on the display")) << board.process().output();
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The STK500 answers a programmer relies on, one command after the other.
TEST(VBoard, AvrBootLoaderAnswersStk500Commands) {
  const struct {
    const char* what;
    std::string command;
    std::string answer;
  } steps[] = {
      {"sync", bytes({0x30, 0x20}), bytes({0x14, 0x10})},
      {"software version", bytes({0x41, 0x81, 0x20}), bytes({0x14, 0x01, 0x10})},
      {"signature", bytes({0x75, 0x20}), bytes({0x14, 0x1E, 0x96, 0x0A, 0x10})},
      {"signature byte 1 by universal command", bytes({0x56, 0x30, 0x00, 0x01, 0x00, 0x20}),
       bytes({0x14, 0x96, 0x10})},
      {"unknown command", bytes({0x99, 0x20}), bytes({0x12})},
      {"missing end byte", bytes({0x30, 0x21}), bytes({0x15})},
      {"enter programming mode", bytes({0x50, 0x20}), bytes({0x14, 0x10})},
      {"load address 0x3000", bytes({0x55, 0x00, 0x30, 0x20}), bytes({0x14, 0x10})},
      {"read erased flash", bytes({0x74, 0x00, 0x03, 0x46, 0x20}), bytes({0x14, 0xFF, 0xFF, 0xFF, 0x10})},
      {"program two bytes", bytes({0x64, 0x00, 0x02, 0x46, 0xAB, 0xCD, 0x20}), bytes({0x14, 0x10})},
      {"EEPROM is not kept", bytes({0x64, 0x00, 0x01, 0x45, 0x00, 0x20}), bytes({0x14, 0x11})},
      {"load address again", bytes({0x55, 0x00, 0x30, 0x20}), bytes({0x14, 0x10})},
      {"read them back", bytes({0x74, 0x00, 0x03, 0x46, 0x20}), bytes({0x14, 0xAB, 0xCD, 0xFF, 0x10})},
  };
  VBoard board("za");
  Port port(board.device(), B57600);
  for (const auto& step : steps) {
    port.write(step.command);
    EXPECT_EQ(port.read_until(step.answer), step.answer) << step.what;
  }
}

const char* const GREETER =
    "OPTION target = \"zorvandel\"\n"
    "INPUT \"Name\"; n$\n"
    "PRINT \"Hello, \"; n$; \"!\"\n"
    "END\n";

// An image of the other family still goes down and runs, with one warning
// from zorvbasic before the download and one from the board when it starts it.
TEST(VBoard, WarnsOfAnImageOfTheOtherFamily) {
  const struct {
    const char* target;
    const char* board;
    const char* warning;  // "" when the families agree
  } cases[] = {
      {"kvx", "za", "built for KVX boards; this is a Zorvandel board: only the routines both families share will work"},
      {"zorvandel", "kp", "built for Zorvandel boards; this is a KVX board: only the routines both families share will work"},
      {"kvx", "ka", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " on " + c.board);
    testsupport::TempDir dir;
    dir.write("prog.bas", std::string("OPTION target = \"") + c.target + "\"\nPRINT \"ran\"\n");
    testsupport::RunOptions in_dir;
    in_dir.working_dir = dir.path();
    // The board's standard error joins its output, where the test reads it.
    testsupport::BackgroundProcess board(
        {"/bin/sh", "-c", "exec \"$0\" -b \"$1\" 2>&1", vboardtest::vboard_path(), c.board});
    ASSERT_TRUE(board.wait_for_output("\n")) << "the board's device line";
    std::string device = board.output().substr(0, board.output().find('\n'));
    auto download = testsupport::run_process({ZORVBASIC_PATH, "-b", c.board, "-p", device, "prog.bas"}, in_dir);
    EXPECT_EQ(download.exit_status, 0) << download.out << download.err;
    if (*c.warning) {
      EXPECT_NE(download.out.find(std::string("warning: ") + c.warning + "\n"), std::string::npos) << download.out;
      EXPECT_TRUE(board.wait_for_output(std::string("vboard: warning: ") + c.warning + "\n")) << board.output();
    } else {
      EXPECT_EQ(download.out.find("warning"), std::string::npos) << download.out;
    }
    // Either way the program runs.
    Port port(device, c.board[1] == 'a' ? B57600 : B115200);
    if (c.board[1] == 'a') port.write(SYNC);  // the open reset the board: its boot loader times out again
    EXPECT_NE(port.read_until("ran").find("ran"), std::string::npos);
  }
}

// zorvbasic downloads an image or a compiled source; after the next reset the
// board runs it with its console on the serial line, and a reset while it
// runs returns to the boot loader.
TEST(VBoard, RunsTheDownloadedProgramOnItsSerialLine) {
  const struct {
    const char* board;
    speed_t speed;
    const char* file;
  } cases[] = {{"za", B57600, "greet.bai"}, {"zp", B115200, "greet.bas"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    testsupport::TempDir dir;
    dir.write("greet.bas", GREETER);
    testsupport::RunOptions in_dir;
    in_dir.working_dir = dir.path();
    if (std::string(c.file) == "greet.bai") {
      auto compiled = testsupport::run_process({ZORVBASIC_PATH, "-b", c.board, "-c", "greet.bas"}, in_dir);
      ASSERT_EQ(compiled.exit_status, 0) << compiled.out << compiled.err;
    }
    VBoard board(c.board);
    auto download = testsupport::run_process({ZORVBASIC_PATH, "-b", c.board, "-p", board.device(), c.file}, in_dir);
    EXPECT_EQ(download.exit_status, 0) << download.out << download.err;
    EXPECT_EQ(download.err, "") << "no progress report when standard error is not a terminal";
    ASSERT_TRUE(board.wait_for("close"));
    {
      Port port(board.device(), c.speed);
      EXPECT_NE(port.read_until("Name").find("Name"), std::string::npos);
      port.write("Ann\r");
      EXPECT_NE(port.read_until("!").find("Hello, Ann!"), std::string::npos);
    }
    if (std::string(c.board) != "za") continue;
    {
      // The program stays waiting for its input after the port is closed.
      Port port(board.device(), c.speed);
      EXPECT_NE(port.read_until("Name").find("Name"), std::string::npos);
    }
    Port again(board.device(), c.speed);
    again.write(SYNC);
    EXPECT_EQ(again.read_until(INSYNC_OK), INSYNC_OK) << "back in the boot loader";
  }
}

TEST(VBoard, FailedDownloadsAreReported) {
  testsupport::TempDir dir;
  dir.write("prog.bai", sample_image(300));
  testsupport::RunOptions in_dir;
  in_dir.working_dir = dir.path();
  VBoard silent("za", {"--fault", "no-answer"});
  const struct {
    std::string port;
    std::string reason;
  } cases[] = {{silent.device(), "no answer from the board on " + silent.device() + " at enter programming mode\n"},
               {"/nonexistent/ttyW", "can't open serial port /nonexistent/ttyW: No such file or directory\n"}};
  for (const auto& c : cases) {
    auto result = testsupport::run_process({ZORVBASIC_PATH, "-b", "za", "-p", c.port, "prog.bai"}, in_dir);
    EXPECT_EQ(result.exit_status, 1) << c.port;
    EXPECT_NE(result.out.find("Download failed: prog.bai\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, c.reason);
  }
}

TEST(VBoard, PaceTakesTheWireTime) {
  VBoard board("zp", {"--pace"});
  Port port(board.device(), B115200);
  std::string packets;
  for (int block = 0; block < 3; block++) {
    packets += std::string("\x03\x00", 2) + static_cast<char>(0x80 + 4 * block) + std::string(1, '\0');
    packets += std::string(1536, '\x11');
  }
  port.write(packets);
  EXPECT_EQ(port.read_until("\x01\x01\x01"), "\x01\x01\x01");
  auto trace = board.trace();
  double opened = -1, last_out = 0;
  for (const auto& entry : trace) {
    if (entry.kind == "open") opened = entry.seconds;
    if (entry.kind == "out") last_out = entry.seconds;
  }
  // The packets went out at once after the open; 4620 bytes of ten bits at
  // 115200 baud take 0.40 s on a real line, and each block's flash write more.
  EXPECT_GE(last_out - opened, 0.40);
}

TEST(VBoard, LinkPointsAtTheDeviceUntilTheBoardStops) {
  testsupport::TempDir dir;
  std::string link = dir.file("port");
  VBoard board("zp", {"--link", link});
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), board.device());
  EXPECT_EQ(board.process().stop(SIGTERM), 0);
  EXPECT_FALSE(testsupport::file_exists(link));
}

TEST(VBoard, RefusesBadCommandLinesAndFlashFiles) {
  testsupport::TempDir dir;
  dir.write("small.bin", "0123456789");
  const struct {
    std::vector<std::string> arguments;
    std::string complaint;
  } cases[] = {
      {{}, "vboard: a board is needed"},
      {{"-b", "zz"}, "vboard: unknown board zz"},
      {{"-b", "za", "--fault", "bogus"}, "vboard: unknown fault bogus"},
      {{"-b", "za", "--fault", "wrong-answer"}, "vboard: unknown fault wrong-answer"},
      {{"-b", "za", "--fault", "no-answer:x"}, "vboard: unknown fault no-answer:x"},
      {{"-b", "za", "--frobnicate", "1"}, "vboard: unknown option --frobnicate"},
      {{"-b"}, "vboard: missing value for -b"},
      {{"-b", "za", "--frobnicate"}, "vboard: unknown option --frobnicate"},
      {{"-b", "zp", "--flash", dir.file("small.bin")}, "does not hold a flash of 393216 bytes"},
      {{"-b", "zp", "--flash", dir.path()}, "can't open flash file " + dir.path() + ": Is a directory"},
      {{"-b", "za", "--flash", "/dev/null"}, "can't open flash file /dev/null: not a regular file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {vboardtest::vboard_path()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    auto result = testsupport::run_process(argv);
    EXPECT_EQ(result.exit_status, 1) << c.complaint;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
  }
  // A window needs a display; without one vboard says so before it starts.
  testsupport::RunOptions no_display;
  no_display.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-b", "za", "--window"}, {"--run", dir.file("small.bin"), "--window"}}) {
    std::vector<std::string> argv = {vboardtest::vboard_path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto result = testsupport::run_process(argv, no_display);
    EXPECT_EQ(result.exit_status, 1) << arguments[1];
    EXPECT_EQ(result.err, "vboard: --window needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
    EXPECT_EQ(result.out, "");
  }
  // Without --window the display library stays unloaded: vboard starts as the other programs do.
  testsupport::RunOptions loader_report;
  loader_report.env = {"LD_DEBUG=libs"};
  auto run = testsupport::run_process({vboardtest::vboard_path(), "--run", dir.file("small.bin")}, loader_report);
  EXPECT_NE(run.err.find("libc.so"), std::string::npos) << "no report of the libraries loaded: " << run.err;
  EXPECT_EQ(run.err.find("libSDL2"), std::string::npos) << run.err;
  auto help = testsupport::run_process({vboardtest::vboard_path(), "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("usage: vboard -b za|zp|ka|kp", 0), 0u);
}

}  // namespace
