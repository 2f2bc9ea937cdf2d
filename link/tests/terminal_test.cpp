// The console terminal, run on a pseudo-terminal as a user runs it, against a
// board that is the other pseudo-terminal of the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <thread>

#include "console_pty.h"
#include "process.h"

namespace {

using linktest::ConsolePty;

bool keyboard_is_raw(const termios& t) { return !(t.c_lflag & ICANON); }

void expect_same_settings(const termios& now, const termios& before) {
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
}

TEST(Terminal, ShowsBoardBytesUnchangedAndSendsKeys) {
  testsupport::PtyPair board;
  ConsolePty console({linktest::terminal_probe_path(), board.slave_path()});
  ASSERT_TRUE(console.wait_for_settings(keyboard_is_raw));
  termios raw = console.settings();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u) << "no echo, no line editing";
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "the interrupt key still works";
  EXPECT_EQ(raw.c_iflag & ICRNL, 0u) << "Enter stays 0x0D";
  EXPECT_EQ(raw.c_oflag, console.initial_settings().c_oflag) << "output as the console shows it";

  // Every byte but the line feed, which the console itself turns into CR LF.
  std::string shown;
  for (int b = 0; b < 256; b++)
    if (b != '\n') shown += static_cast<char>(b);
  board.write(shown);
  EXPECT_EQ(console.read(shown.size()), shown);

  const std::string keys = "ab\r\x1b[A\x7f\x04";
  console.type(keys);
  EXPECT_EQ(board.read(keys.size()), keys) << "typed keys reach the board as typed, Enter as 0x0D";
  board.write("ok\r\n");
  EXPECT_EQ(console.read_until("ok\r\r\n"), "ok\r\r\n") << "nothing typed is echoed locally";
}

// Every way out gives the user the terminal back as it was.
TEST(Terminal, RestoresTheKeyboardOnEveryWayOut) {
  const struct {
    const char* way;
    int status;
  } ways[] = {{"interrupt key", 0}, {"SIGTERM", 128 + SIGTERM}, {"port gone", 1}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    auto board = std::make_unique<testsupport::PtyPair>();
    std::string port = board->slave_path();
    ConsolePty console({linktest::terminal_probe_path(), port});
    ASSERT_TRUE(console.wait_for_settings(keyboard_is_raw));
    std::string way_name = way.way;
    if (way_name == "interrupt key") console.type("\x03");
    if (way_name == "SIGTERM") kill(console.pid(), SIGTERM);
    if (way_name == "port gone") board.reset();
    if (way_name == "port gone") {
      EXPECT_NE(console.read_until("is gone").find("error: serial port " + port + " is gone"), std::string::npos);
    }
    EXPECT_EQ(console.wait(), way.status);
    expect_same_settings(console.settings(), console.initial_settings());
  }
}

TEST(Terminal, PipedInputEndsLinesWithEnter) {
  auto board = std::make_unique<testsupport::PtyPair>();
  // The terminal must not inherit the board's side, or that side never goes away.
  fcntl(board->master_fd(), F_SETFD, FD_CLOEXEC);
  testsupport::RunOptions options;
  options.stdin_text = "hi\nyou\n";
  testsupport::ProcessResult result;
  std::thread terminal([&] {
    result = testsupport::run_process({linktest::terminal_probe_path(), board->slave_path()}, options);
  });
  EXPECT_EQ(board->read(7), "hi\ryou\r");
  std::string port = board->slave_path();
  board.reset();
  terminal.join();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("error: serial port " + port + " is gone"), std::string::npos) << result.err;
}

TEST(Terminal, UnopenablePortEndsWithStatusOne) {
  auto result = testsupport::run_process({linktest::terminal_probe_path(), "/nonexistent/ttyZ"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: can't open serial port: /nonexistent/ttyZ\n"
            "can't open serial port /nonexistent/ttyZ: No such file or directory\n");
}

}  // namespace
