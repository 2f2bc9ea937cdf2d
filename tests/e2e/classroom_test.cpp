// One image to many boards at once: zorvbasic with -p repeated against
// vboard --boards, which plays a classroom of boards on pseudo-terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

using testsupport::BackgroundProcess;
using testsupport::ProcessResult;
using testsupport::read_file;
using testsupport::run_process;
using testsupport::TempDir;

namespace {

// vboard --boards N with the flash of board i kept in DIR/flash-i.
class Classroom {
 public:
  Classroom(const TempDir& dir, const std::string& board, int count, const std::vector<std::string>& extra = {})
      : flash_(dir.file("flash")) {
    std::vector<std::string> argv = {VBOARD, "-b", board, "--boards", std::to_string(count), "--flash", flash_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    boards_ = std::make_unique<BackgroundProcess>(argv);
    std::string line;
    for (int number = 1; number <= count; number++) {
      if (!boards_->wait_for_output("\n", testsupport::PATIENCE_MS, offset_)) break;
      size_t end = boards_->output().find('\n', offset_);
      devices_.push_back(boards_->output().substr(offset_, end - offset_));
      offset_ = end + 1;
    }
  }
  const std::vector<std::string>& devices() const { return devices_; }
  std::string flash(int number) const { return read_file(flash_ + "-" + std::to_string(number)); }

 private:
  std::string flash_;
  std::unique_ptr<BackgroundProcess> boards_;
  std::vector<std::string> devices_;
  size_t offset_ = 0;
};

std::string compiled_program(const TempDir& dir) {
  dir.write("prog.bas", "OPTION target = \"kvx\"\nFOR i = 1 TO 3\nPRINT \"hello \"; i\nNEXT i\n");
  return dir.file("prog.bas");
}

std::vector<std::string> download_command(const std::string& board, const std::vector<std::string>& ports,
                                          const std::string& file) {
  std::vector<std::string> argv = {ZORVBASIC, "-b", board};
  for (const std::string& port : ports) {
    argv.push_back("-p");
    argv.push_back(port);
  }
  argv.push_back(file);
  return argv;
}

TEST(Classroom, EightBoardsGetTheSameFlashFromOneCommand) {
  TempDir dir;
  Classroom room(dir, "ka", 8);
  ASSERT_EQ(room.devices().size(), 8u);
  const ProcessResult run = run_process(download_command("ka", room.devices(), compiled_program(dir)));
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("download of " + dir.file("prog.bai") + " to 8 boards:\n"), std::string::npos) << run.out;
  for (const std::string& device : room.devices())
    EXPECT_NE(run.out.find("  " + device + ": done\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("8 done, 0 failed, in "), std::string::npos) << run.out;
  // Each board holds the image at its program's place, and all hold the same.
  const std::string image = read_file(dir.file("prog.bai"));
  const std::string first = room.flash(1);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.find(image), std::string::npos);
  for (int number = 2; number <= 8; number++) EXPECT_EQ(room.flash(number), first) << "board " << number;
}

// A faulty board and a missing port are named with the causes a single
// download gives; the others are programmed all the same.
TEST(Classroom, FailuresAreNamedAndStopNoOtherBoard) {
  TempDir dir;
  Classroom room(dir, "kp", 6);
  ASSERT_EQ(room.devices().size(), 6u);
  BackgroundProcess faulty({VBOARD, "-b", "kp", "--fault", "wrong-answer:1"});
  ASSERT_TRUE(faulty.wait_for_output("\n"));
  const std::string faulty_device = faulty.output().substr(0, faulty.output().find('\n'));
  const std::string missing = dir.file("no-such-port");
  std::vector<std::string> ports = room.devices();
  ports.insert(ports.begin() + 2, faulty_device);
  ports.push_back(missing);
  const std::string source = compiled_program(dir);

  const ProcessResult single = run_process(download_command("kp", {faulty_device}, dir.file("prog.bas")));
  ASSERT_EQ(single.exit_status, 1);
  const ProcessResult missing_single = run_process(download_command("kp", {missing}, dir.file("prog.bas")));
  ASSERT_EQ(missing_single.exit_status, 1);

  const ProcessResult run = run_process(download_command("kp", ports, source));
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("  " + faulty_device + ": " + single.err), std::string::npos) << run.out << single.err;
  EXPECT_NE(run.out.find("  " + missing + ": " + missing_single.err), std::string::npos)
      << run.out << missing_single.err;
  for (const std::string& device : room.devices())
    EXPECT_NE(run.out.find("  " + device + ": done\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("6 done, 2 failed, in "), std::string::npos) << run.out;
  // Standard error is no terminal here: one plain line as each port finishes.
  for (const std::string& port : ports) EXPECT_NE(run.err.find(port + ": "), std::string::npos) << run.err;
  // A PIC board keeps its blocks in its own layout: the six hold the same,
  // and no longer the erased flash they started with.
  ASSERT_FALSE(room.flash(1).empty());
  EXPECT_NE(room.flash(1), std::string(room.flash(1).size(), '\xff'));
  for (int number = 2; number <= 6; number++) EXPECT_EQ(room.flash(number), room.flash(1)) << "board " << number;
}

TEST(Classroom, TerminalWithSeveralPortsIsRefusedBeforeAnythingRuns) {
  TempDir dir;
  const std::string source = compiled_program(dir);
  // A bare number is a COM port as for one -p.
  const ProcessResult run = run_process({ZORVBASIC, "-b", "ka", "-p", "4711", "-p", "4712", "-t", source});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "error: -t talks to one board; give a single -p for the terminal\n");
  EXPECT_FALSE(testsupport::file_exists(dir.file("prog.bai")));
}

TEST(Classroom, BoardsTakeNumberedLinksAndGoWithThem) {
  TempDir dir;
  {
    Classroom room(dir, "za", 3, {"--link", dir.file("board")});
    ASSERT_EQ(room.devices().size(), 3u);
    for (int number = 1; number <= 3; number++) {
      std::error_code error;
      EXPECT_EQ(std::filesystem::read_symlink(dir.file("board-" + std::to_string(number)), error).string(),
                room.devices()[number - 1]);
    }
  }
  for (int number = 1; number <= 3; number++)
    EXPECT_FALSE(testsupport::file_exists(dir.file("board-" + std::to_string(number))));
  const ProcessResult bad = run_process({VBOARD, "-b", "za", "--boards", "0"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err.rfind("vboard: bad board count 0\n", 0), 0u) << bad.err;
}

}  // namespace
