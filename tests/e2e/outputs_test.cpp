// What zorvbasic leaves on disk when a compile cannot finish: a full disk
// while the image fits and its map does not, a termination signal at the
// worst moment, a kill that leaves temporaries for the next compile to
// remove, and names as long as the system allows. And what the kit's
// programs do when their standard output or error cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "process.h"

using testsupport::BackgroundProcess;
using testsupport::ProcessResult;
using testsupport::RunOptions;
using testsupport::TempDir;

namespace {

constexpr const char* OLD_IMAGE = "previous image";
constexpr const char* OLD_MAP = "previous map";
constexpr const char* OLD_SYMBOLS = "previous symbol map";

// Three routines of some thousand lines each: an image of several pages and
// a map several times its size.
std::string large_program() {
  std::string text = "OPTION target = \"kvx\"\n";
  for (const char* name : {"A", "B", "C"}) {
    text += std::string("SUB ") + name + "\n";
    for (int line = 0; line < 1000; ++line) text += "  PRINT 1\n";
    text += "END SUB\n";
  }
  return text + "A\nB\nC\n";
}

// A folder with a source and the files of an earlier compile.
void prepare(const std::string& folder) {
  std::ofstream(folder + "/prog.bas", std::ios::binary) << large_program();
  std::ofstream(folder + "/prog.bai", std::ios::binary) << OLD_IMAGE;
  std::ofstream(folder + "/prog.map", std::ios::binary) << OLD_MAP;
  std::ofstream(folder + "/prog.sym", std::ios::binary) << OLD_SYMBOLS;
}

void expect_previous_files_only(const std::string& folder) {
  EXPECT_EQ(testsupport::read_file(folder + "/prog.bai"), OLD_IMAGE);
  EXPECT_EQ(testsupport::read_file(folder + "/prog.map"), OLD_MAP);
  EXPECT_EQ(testsupport::read_file(folder + "/prog.sym"), OLD_SYMBOLS);
  EXPECT_EQ(testsupport::names_in(folder), (std::set<std::string>{"prog.bas", "prog.bai", "prog.map", "prog.sym"}));
}

RunOptions in_folder(const std::string& folder, const std::string& fault = "") {
  RunOptions options;
  options.working_dir = folder;
  if (!fault.empty()) options.env.push_back("ZORV_WRITE_FAULT=" + fault);
  return options;
}

ProcessResult compile(const std::string& folder, const std::string& fault = "") {
  return testsupport::run_process({ZORVBASIC, "-b", "ka", "-c", "prog.bas"}, in_folder(folder, fault));
}

std::string error_part(const std::string& out) {
  size_t error = out.find("error: ");
  return error == std::string::npos ? out : out.substr(error);
}

TEST(FullDisk, ImageThatFitsWithAMapThatDoesNotLeavesThePreviousFiles) {
  TempDir dir;
  prepare(dir.path());
  ProcessResult result = compile(dir.path(), "nospace:.map");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(error_part(result.out),
            "error: error writing line map file: prog.map\n  prog.map: No space left on device\n");
  expect_previous_files_only(dir.path());
}

// A small file system of its own, mounted where the test may (as root).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
    std::filesystem::create_directory(folder);
    mounted_ = geteuid() == 0 &&
               mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount(folder_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// The same on a real full file system: the free space left is more than the
// image needs and less than its map.
TEST(FullDisk, RealFileSystemWithRoomForTheImageOnly) {
  TempDir dir;
  const std::string folder = dir.file("small");
  SmallFileSystem disk(folder, "256k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  prepare(folder);
  ASSERT_EQ(compile(dir.path() + "/small").exit_status, 0);
  const std::uintmax_t image_size = std::filesystem::file_size(folder + "/prog.bai");
  const std::uintmax_t map_size = std::filesystem::file_size(folder + "/prog.map");
  ASSERT_GT(map_size, image_size + 8192) << "the map must need more than the image's room";
  prepare(folder);
  struct statvfs space;
  ASSERT_EQ(statvfs(folder.c_str(), &space), 0);
  const std::uintmax_t free_bytes = space.f_bavail * space.f_frsize;
  const std::uintmax_t room = image_size + 8192;
  ASSERT_GT(free_bytes, room);
  std::ofstream(folder + "/filler", std::ios::binary) << std::string(free_bytes - room, 'f');
  ProcessResult result = compile(folder);
  std::filesystem::remove(folder + "/filler");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(error_part(result.out),
            "error: error writing line map file: prog.map\n  prog.map: No space left on device\n");
  expect_previous_files_only(folder);
}

// Whether the process is stopped (state T in /proc).
bool stopped(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.compare(end_of_name + 2, 1, "T") == 0;
}

// True once the process is stopped, within the test support's generous ceiling.
bool wait_until_stopped(int pid) {
  return testsupport::eventually([&] { return stopped(pid); }, testsupport::PATIENCE_MS, 10);
}

// Stops zorvbasic with every temporary complete and none renamed: the
// moment a signal can do the most harm.
class StoppedCompile {
 public:
  explicit StoppedCompile(const std::string& folder)
      : process_({ZORVBASIC, "-b", "ka", "-c", "prog.bas"}, in_folder(folder, "stop")) {}
  bool stopped() { return wait_until_stopped(process_.pid()); }
  int end_with(int signal_number) {
    kill(process_.pid(), signal_number);
    kill(process_.pid(), SIGCONT);
    return process_.wait();
  }

 private:
  BackgroundProcess process_;
};

std::set<std::string> temporaries_in(const std::string& folder) {
  std::set<std::string> names;
  for (const std::string& name : testsupport::names_in(folder))
    if (name.rfind(".zorv-", 0) == 0) names.insert(name);
  return names;
}

class Signals : public ::testing::TestWithParam<int> {};

TEST_P(Signals, RemoveTheTemporariesAndEndWithTheSignalsStatus) {
  TempDir dir;
  prepare(dir.path());
  StoppedCompile compile(dir.path());
  ASSERT_TRUE(compile.stopped()) << "zorvbasic never stopped before its renames";
  EXPECT_EQ(temporaries_in(dir.path()).size(), 3u) << "an image and its two maps waiting";
  EXPECT_EQ(compile.end_with(GetParam()), 128 + GetParam());
  expect_previous_files_only(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Termination, Signals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(Kill, TemporariesLeftByAKillAreRemovedByTheNextCompile) {
  TempDir dir;
  prepare(dir.path());
  {
    StoppedCompile compile(dir.path());
    ASSERT_TRUE(compile.stopped()) << "zorvbasic never stopped before its renames";
    EXPECT_EQ(compile.end_with(SIGKILL), 128 + SIGKILL);
  }
  ASSERT_EQ(temporaries_in(dir.path()).size(), 3u) << "a kill cannot remove them";
  ASSERT_EQ(compile(dir.path()).exit_status, 0);
  EXPECT_EQ(testsupport::names_in(dir.path()),
            (std::set<std::string>{"prog.bas", "prog.bai", "prog.map", "prog.sym"}));
  EXPECT_NE(testsupport::read_file(dir.file("prog.bai")), OLD_IMAGE);
}

// 251 characters with the extension, within the system's 255.
TEST(Names, LongestSourceNamesGiveTheirImageAndMap) {
  TempDir dir;
  const std::string stem(247, 'n');
  dir.write(stem + ".bas", large_program());
  ProcessResult result = testsupport::run_process({ZORVBASIC, "-b", "ka", "-c", stem + ".bas"},
                                                  in_folder(dir.path()));
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(testsupport::names_in(dir.path()),
            (std::set<std::string>{stem + ".bas", stem + ".bai", stem + ".map", stem + ".sym"}));
}

enum class Stream { FULL, CLOSED, BROKEN_PIPE };

// Runs argv in folder with one standard stream (1 or 2) full, closed or a
// pipe nobody reads; the other is captured. Returns the captured text, the
// status in status (128 + signal for a signal, as run_process gives it).
std::string run_with_stream(const std::vector<std::string>& argv, const std::string& folder, int stream,
                            Stream kind, int& status) {
  // Everything the child needs is ready before the fork: it only arranges
  // its descriptors and starts the program.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  int captured[2], unread[2];
  if (pipe(captured) != 0 || pipe(unread) != 0) return "no pipe";
  close(unread[0]);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(captured[1], 3 - stream);
    if (kind == Stream::FULL) dup2(open("/dev/full", O_WRONLY), stream);
    if (kind == Stream::BROKEN_PIPE) dup2(unread[1], stream);
    if (kind == Stream::CLOSED) close(stream);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(captured[1]);
  close(unread[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(captured[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(captured[0]);
  int raw = 0;
  waitpid(child, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return text;
}

struct StreamCase {
  const char* name;
  std::vector<std::string> argv;
  Stream kind;
  std::string message;  // on the other stream
};

// Test listings name the case, not the record's bytes.
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

const StreamCase output_cases[] = {
    {"SizeReportOnAFullDevice", {ZORVBASIC, "-b", "ka", "-c", "prog.bas"}, Stream::FULL,
     "error: writing to standard output: No space left on device\n"},
    {"SizeReportClosed", {ZORVBASIC, "-b", "ka", "-c", "prog.bas"}, Stream::CLOSED,
     "error: writing to standard output: Bad file descriptor\n"},
    {"SizeReportIntoABrokenPipe", {ZORVBASIC, "-b", "ka", "-c", "prog.bas"}, Stream::BROKEN_PIPE,
     "error: writing to standard output: Broken pipe\n"},
    {"ListingOnAFullDevice", {ZORVBASIC, "-b", "ka", "-c", "-d", "prog.bas"}, Stream::FULL,
     "error: writing to standard output: No space left on device\n"},
    {"HelpIntoABrokenPipe", {ZORVBASIC, "--help"}, Stream::BROKEN_PIPE,
     "error: writing to standard output: Broken pipe\n"},
    {"BoardVersionOnAFullDevice", {VBOARD, "--version"}, Stream::FULL,
     "vboard: writing to standard output: No space left on device\n"},
    {"BoardProgramOutputClosed", {VBOARD, "--run", "prog.bai"}, Stream::CLOSED,
     "vboard: writing to standard output: Bad file descriptor\n"},
    {"KickportHelpClosed", {KICKPORT, "--help"}, Stream::CLOSED,
     "kickport: writing to standard output: Bad file descriptor\n"},
};

class LostOutput : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LostOutput, EndsWithStatusOneAndSaysSoOnStandardError) {
  const StreamCase& c = GetParam();
  TempDir dir;
  prepare(dir.path());
  ASSERT_EQ(compile(dir.path()).exit_status, 0);
  int status = -1;
  std::string err = run_with_stream(c.argv, dir.path(), 1, c.kind, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, LostOutput, ::testing::ValuesIn(output_cases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

// The usage goes to a standard error that cannot take it: said on standard output.
TEST(LostOutput, FullStandardErrorIsToldOnStandardOutput) {
  TempDir dir;
  int status = -1;
  std::string out = run_with_stream({ZORVBASIC, "-q"}, dir.path(), 2, Stream::FULL, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "error: writing to standard error: a write failed\n");
}

}  // namespace
