// The download protocols, byte for byte on the wire of a real virtual board.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "download.h"
#include "process.h"
#include "vboard_driver.h"

namespace {

using vboardtest::sample_image;
using vboardtest::VBoard;

std::vector<std::pair<int, int>> progress_calls;
void record_progress(int sent, int total) { progress_calls.push_back({sent, total}); }

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string zeros(size_t count) { return std::string(count, '\0'); }

// The commands that write one 128-byte AVR page at a word address.
std::string avr_page(unsigned word_address, const std::string& page) {
  return bytes({0x55, static_cast<int>(word_address & 0xFF), static_cast<int>(word_address >> 8), 0x20}) +
         bytes({0x64, 0x00, 0x80, 0x46}) + page + bytes({0x20});
}

// One PIC packet: the header, then each pair of block bytes and a zero byte.
std::string pic_packet(unsigned address, const std::string& block) {
  std::string packet = bytes({0x03, static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                              static_cast<int>(address >> 16)});
  for (size_t k = 0; k < 512; k++) packet += block.substr(2 * k, 2) + zeros(1);
  return packet;
}

const std::string ENTER = bytes({0x50, 0x20});
const std::string LEAVE = bytes({0x51, 0x20});
const std::string ACK = bytes({0x14, 0x10});

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    progress_calls.clear();
  }
  std::string image_file(const std::string& contents) {
    dir_.write("prog.bai", contents);
    return dir_.file("prog.bai");
  }
  // Downloads and waits until the board has seen the port closed again.
  DownloadResult download(VBoard& board, BoardType board_type, const std::string& image) {
    DownloadResult result = download_image(board.device(), board_type, image_file(image), record_progress);
    EXPECT_TRUE(board.wait_for("close", ++sessions_)) << "the board never saw the port closed";
    return result;
  }
  testsupport::TempDir dir_;
  int sessions_ = 0;
};

TEST_F(Download, AvrWireForEachImageSize) {
  std::string full = sample_image(256, 7);
  // The load-address commands of the first two pages, as spelled out: word
  // addresses 0x3000 and 0x3040 (byte addresses 0x6000 and 0x6080).
  const std::string first_load = bytes({0x55, 0x00, 0x30, 0x20});
  const std::string second_load = bytes({0x55, 0x40, 0x30, 0x20});
  const struct {
    const char* what;
    std::string image;
    std::string sent;
  } cases[] = {
      {"empty image", "", ENTER + LEAVE},
      {"one page, padded", "\x01\x02\x03", ENTER + avr_page(0x3000, "\x01\x02\x03" + zeros(125)) + LEAVE},
      {"129 bytes", full.substr(0, 129),
       ENTER + avr_page(0x3000, full.substr(0, 128)) + avr_page(0x3040, full.substr(128, 1) + zeros(127)) +
           LEAVE},
      {"exactly 256 bytes", full,
       ENTER + avr_page(0x3000, full.substr(0, 128)) + avr_page(0x3040, full.substr(128)) + LEAVE},
  };
  for (const auto& c : cases) {
    VBoard board("za");
    ASSERT_FALSE(board.device().empty());
    sessions_ = 0;
    DownloadResult result = download(board, BOARD_ZORVANDEL_AVR, c.image);
    EXPECT_TRUE(result.ok()) << c.what << ": " << download_failure_text(result);
    std::string wire = board.wire("in");
    EXPECT_EQ(wire, c.sent) << c.what;
    size_t pages = (c.image.size() + 127) / 128;
    if (pages >= 1) {
      EXPECT_EQ(wire.substr(2, 4), first_load) << c.what;
    }
    if (pages >= 2) {
      EXPECT_EQ(wire.substr(2 + 137, 4), second_load) << c.what;
    }
    std::string answers;
    for (size_t i = 0; i < 2 + 2 * pages; i++) answers += ACK;
    EXPECT_EQ(board.wire("out", "run"), answers) << c.what;
    EXPECT_EQ(download_failure_text(result), "") << c.what;
  }
}

TEST_F(Download, AvrPagesAreAnsweredOneByOneAfterTheResetPulse) {
  VBoard board("ka");
  DownloadResult result = download(board, BOARD_KVX_AVR, sample_image(300));
  ASSERT_TRUE(result.ok()) << download_failure_text(result);
  auto trace = board.trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0].kind, "open");
  // DTR high for 100 ms, then low for 100 ms before the first byte.
  EXPECT_EQ(trace[1].kind, "in");
  EXPECT_GE(trace[1].seconds - trace[0].seconds, 0.19);
  // Each answer follows its whole command, and the next command waits for it:
  // count the bytes received before each answer.
  std::vector<size_t> received_before_answer;
  size_t received = 0;
  for (const auto& entry : trace) {
    if (entry.kind == "run") break;  // what follows is the program talking
    if (entry.kind == "in") received += entry.bytes.size();
    if (entry.kind == "out") received_before_answer.push_back(received);
  }
  EXPECT_EQ(received_before_answer, (std::vector<size_t>{2, 6, 139, 143, 276, 280, 413, 415}));
  EXPECT_EQ(progress_calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// The board's program starts talking the moment the download ends; what it
// said must not pass for answers in the next download.
TEST_F(Download, ConsecutiveDownloadsToATalkingBoard) {
  const struct {
    const char* board;
    BoardType board_type;
  } boards[] = {{"za", BOARD_ZORVANDEL_AVR}, {"kp", BOARD_KVX_PIC}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.board);
    VBoard board(b.board);
    sessions_ = 0;
    for (int round = 1; round <= 3; round++) {
      DownloadResult result = download(board, b.board_type, sample_image(300, round));
      EXPECT_TRUE(result.ok()) << download_failure_text(result);
      ASSERT_TRUE(board.wait_for("run", round));
    }
  }
}

TEST_F(Download, AvrWrongSecondAnswerByteStopsBeforeLeaving) {
  VBoard board("za", {"--fault", "wrong-answer:1"});
  std::string image = sample_image(200);
  DownloadResult result = download(board, BOARD_ZORVANDEL_AVR, image);
  EXPECT_EQ(result.status, DOWNLOAD_WRONG_ANSWER);
  EXPECT_TRUE(result.avr_step_failed()) << "shown as \" -- failed\"";
  EXPECT_EQ(board.wire("in"), ENTER + avr_page(0x3000, image.substr(0, 128)));
  EXPECT_EQ(board.wire("out", "run"), ACK + ACK + bytes({0x14, 0x11}));
  EXPECT_EQ(download_failure_text(result),
            "wrong answer 0x14 0x11 from the board on " + board.device() + " at program page 1 of 2");
  EXPECT_TRUE(progress_calls.empty());
}

TEST_F(Download, PicWireForEachImage) {
  std::string image = sample_image(1025, 3);
  std::string start = "\xAA\xBB\xCC\xDD";
  const struct {
    const char* what;
    std::string image;
    std::string sent;
    size_t at;            // where the wire must show these bytes as spelled out
    std::string spelled;
  } cases[] = {
      {"empty image", "", zeros(1), 0, zeros(1)},
      {"1025 bytes", image,
       pic_packet(0x8000, image.substr(0, 1024)) + pic_packet(0x8400, image.substr(1024) + zeros(1023)) + zeros(1),
       1540, bytes({0x03, 0x00, 0x84, 0x00}) + image.substr(1024) + zeros(1535)},
      {"AA BB CC DD", start, pic_packet(0x8000, start + zeros(1020)) + zeros(1), 0,
       bytes({0x03, 0x00, 0x80, 0x00, 0xAA, 0xBB, 0x00, 0xCC, 0xDD, 0x00})},
  };
  for (const auto& c : cases) {
    VBoard board("zp");
    sessions_ = 0;
    DownloadResult result = download(board, BOARD_ZORVANDEL_PIC, c.image);
    EXPECT_TRUE(result.ok()) << c.what << ": " << download_failure_text(result);
    std::string wire = board.wire("in");
    EXPECT_EQ(wire, c.sent) << c.what;
    EXPECT_EQ(wire.substr(c.at, c.spelled.size()), c.spelled) << c.what;
    EXPECT_EQ(board.wire("out", "run"), std::string((c.image.size() + 1023) / 1024, '\x01')) << c.what;
  }
}

TEST_F(Download, UnknownBoardsAndOversizedAvrImagesTouchNoPort) {
  VBoard board("za");
  std::string image = image_file(sample_image(100));
  for (int board_type : {0, 5, -1}) {
    DownloadResult result = download_image(board.device(), static_cast<BoardType>(board_type), image);
    EXPECT_EQ(result.status, DOWNLOAD_REFUSED) << board_type;
    EXPECT_FALSE(result.avr_step_failed());
    EXPECT_EQ(download_failure_text(result), "unknown board type " + std::to_string(board_type));
  }
  dir_.write("big.bai", sample_image(40961));
  DownloadResult refused = download_image(board.device(), BOARD_KVX_AVR, dir_.file("big.bai"));
  EXPECT_EQ(refused.status, DOWNLOAD_REFUSED);
  EXPECT_EQ(download_failure_text(refused),
            "image of 40961 bytes is too large for an AVR board (at most 40960 bytes)");
  // The largest image that fits goes through, and it is the board's only session.
  DownloadResult largest = download(board, BOARD_KVX_AVR, sample_image(40960));
  EXPECT_TRUE(largest.ok()) << download_failure_text(largest);
  EXPECT_EQ(board.count("open"), 1);
  EXPECT_EQ(board.wire("in").find(bytes({0x55, 0xC0, 0x7F, 0x20})) != std::string::npos, true)
      << "the last page lies at byte address 0xFF80";
}

// Every way a download can fail says why, where, and on which port, and
// sends nothing after the failure. A line that hangs up is told from a
// board that does not answer.
TEST_F(Download, FailuresNameTheirCause) {
  const struct {
    const char* board;
    BoardType board_type;
    const char* fault;
    size_t size;
    DownloadStatus status;
    const char* cause;
    const char* step;
    const char* last_sent;  // the first bytes of the last command on the wire
  } cases[] = {
      {"za", BOARD_ZORVANDEL_AVR, "no-answer", 300, DOWNLOAD_NO_ANSWER, "no answer", "enter programming mode", "\x50"},
      {"za", BOARD_ZORVANDEL_AVR, "no-answer:1", 300, DOWNLOAD_NO_ANSWER, "no answer", "load address of page 2 of 3", "\x55"},
      {"za", BOARD_ZORVANDEL_AVR, "no-answer:2", 256, DOWNLOAD_NO_ANSWER, "no answer", "leave programming mode", "\x51"},
      {"za", BOARD_ZORVANDEL_AVR, "hang-up:1", 300, DOWNLOAD_LINE_FAILED, "the line hung up", "load address of page 2 of 3", "\x55"},
      {"zp", BOARD_ZORVANDEL_PIC, "no-answer", 2000, DOWNLOAD_NO_ANSWER, "no answer", "block 1 of 2", "\x03"},
      {"kp", BOARD_KVX_PIC, "wrong-answer:2", 2000, DOWNLOAD_WRONG_ANSWER, "wrong answer 0x00", "block 2 of 2", "\x03"},
      {"kp", BOARD_KVX_PIC, "hang-up:1", 2000, DOWNLOAD_LINE_FAILED, "the line hung up", "block 2 of 2", "\x03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " " + c.fault);
    VBoard board(c.board, {"--fault", c.fault});
    std::string image = image_file(sample_image(c.size));
    DownloadResult result = download_image(board.device(), c.board_type, image);
    EXPECT_EQ(result.status, c.status);
    bool hung_up = c.status == DOWNLOAD_LINE_FAILED;
    std::string where = std::string(hung_up ? "" : " from the board") + " on " + board.device() + " at " + c.step;
    EXPECT_EQ(download_failure_text(result), c.cause + where);
    bool avr = c.board_type == BOARD_ZORVANDEL_AVR;
    EXPECT_EQ(result.avr_step_failed(), avr) << "AVR failures are marked \" -- failed\"";
    if (hung_up) {
      EXPECT_EQ(board.process().wait(30000), 0) << "the board goes away after hanging up";
    } else {
      EXPECT_TRUE(board.wait_for("close"));
    }
    // The failing command is the last thing sent: no leave command, no end byte.
    auto trace = board.trace();
    std::string last_in;
    for (const auto& entry : trace)
      if (entry.kind == "in") last_in = entry.bytes;
    EXPECT_EQ(last_in.substr(0, 1), c.last_sent);
  }
}

// The image is read whole before the port is touched.
TEST_F(Download, PortAndFileProblemsAreReported) {
  std::string image = image_file("x");
  for (BoardType board_type : {BOARD_ZORVANDEL_AVR, BOARD_KVX_PIC}) {
    DownloadResult result = download_image("/nonexistent/ttyQ", board_type, image);
    EXPECT_EQ(result.status, DOWNLOAD_PORT_ERROR);
    EXPECT_FALSE(result.avr_step_failed());
    EXPECT_EQ(download_failure_text(result), "can't open serial port /nonexistent/ttyQ: No such file or directory");
  }

  VBoard board("zp");
  const std::string missing = dir_.file("missing.bai");
  const struct {
    std::string path;
    std::string reason;
  } files[] = {{missing, "can't open image file " + missing + ": No such file or directory"},
               {dir_.path(), "can't open image file " + dir_.path() + ": not a regular file"},
               {"/dev/zero", "can't open image file /dev/zero: not a regular file"}};
  for (const auto& f : files) {
    DownloadResult result = download_image(board.device(), BOARD_ZORVANDEL_PIC, f.path);
    EXPECT_EQ(result.status, DOWNLOAD_IMAGE_ERROR);
    EXPECT_EQ(download_failure_text(result), f.reason);
  }
  EXPECT_EQ(board.count("open"), 0) << "the port is not opened without an image";
}

}  // namespace
