// The console terminal, run on a pseudo-terminal as a user runs it, against a
// board that is the other pseudo-terminal of the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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
  const std::string start_line = "terminal on " + board.slave_path() + " at 57600 baud; Ctrl+C leaves\r\n";
  EXPECT_EQ(console.read(start_line.size()), start_line);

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
    if (way_name == "interrupt key") {
      EXPECT_NE(console.read_until("closed\r\n").find("\r\nterminal on " + port + " closed\r\n"), std::string::npos);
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
  EXPECT_EQ(result.err, "\nerror: serial port " + port + " is gone\n") << "no start line without a keyboard";
}

// Leaving puts the shell's prompt on a line of its own: a line feed comes
// first when the board's last line is still open.
TEST(Terminal, EndLineFollowsTheBoardsLastLine) {
  const struct {
    const char* board_sent;
    const char* shown;  // as the console shows it, line feeds as CR LF
    const char* line_feed;
  } cases[] = {{"prompt> ", "prompt> ", "\r\n"}, {"done\r\n", "done\r\r\n", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board_sent);
    testsupport::PtyPair board;
    ConsolePty console({linktest::terminal_probe_path(), board.slave_path()});
    ASSERT_TRUE(console.wait_for_settings(keyboard_is_raw));
    console.read_until("Ctrl+C leaves\r\n");
    board.write(c.board_sent);
    EXPECT_EQ(console.read_until(c.shown), c.shown);
    console.type("\x03");
    EXPECT_EQ(console.read_until("closed\r\n"),
              std::string(c.line_feed) + "terminal on " + board.slave_path() + " closed\r\n");
    EXPECT_EQ(console.wait(), 0);
  }
}

// A board that sends without pause still gets each key typed: the terminal
// takes the keys in every round, not only when the line is quiet, so each key
// arrives while the flood goes on.
TEST(Terminal, KeysReachABoardThatFloodsTheLine) {
  testsupport::PtyPair board;
  ConsolePty console({linktest::terminal_probe_path(), board.slave_path()});
  ASSERT_TRUE(console.wait_for_settings(keyboard_is_raw));
  console.read_until("Ctrl+C leaves\r\n");
  std::atomic<bool> flooding{true};
  std::atomic<size_t> shown{0};
  // The console is read all along, or the terminal would wait on its own output.
  std::thread viewer([&] {
    while (flooding) shown += console.read(1 << 16, 100).size();
  });
  std::thread flood([&] {
    const std::string text(4096, 'x');
    while (flooding) board.write(text);
  });
  // Well under way before the first key, however slow the machine.
  EXPECT_TRUE(testsupport::eventually([&] { return shown >= 200000; }, testsupport::PATIENCE_MS, 10))
      << "the board's flood never showed";
  for (char key : std::string("keys!")) {
    console.type(std::string(1, key));
    EXPECT_EQ(board.read(1, testsupport::PATIENCE_MS), std::string(1, key)) << "key " << key << " during the flood";
  }
  flooding = false;
  flood.join();
  viewer.join();
  console.type("\x03");
  EXPECT_EQ(console.wait(), 0);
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
