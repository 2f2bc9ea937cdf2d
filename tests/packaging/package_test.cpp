// The Debian package on this system: installed with apt-get, the README's
// demo run from the installed programs alone (a virtual board, a compile, a
// download and the terminal), and removed again without a trace. It needs
// root and a package (scripts/test.sh makes one when run as root); parallel
// runs on one machine take turns through a lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "version.h"

namespace {

using testsupport::BackgroundProcess;
using testsupport::ProcessResult;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::run_process;

namespace fs = std::filesystem;

RunOptions apt_options() {
  RunOptions options;
  options.env = {"DEBIAN_FRONTEND=noninteractive"};
  options.timeout_ms = 900000;
  return options;
}

// apt-get waits for a dpkg lock that another installation holds.
ProcessResult apt_get(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_process(argv, apt_options());
}

bool package_installed() {
  ProcessResult status =
      run_process({"/usr/bin/dpkg-query", "-W", "-f=${db:Status-Status}", "zorvbasic"});
  return status.exit_status == 0 && status.out == "installed";
}

// Only one package test at a time on a machine: they install the same package.
class MachineLock {
 public:
  MachineLock() : fd_(open("/run/lock/zorvbasic-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

// Whatever happens in the test, the package does not stay behind.
struct PurgeAtExit {
  ~PurgeAtExit() {
    if (package_installed()) apt_get({"purge", "zorvbasic"});
  }
};

std::string field(const std::string& name) {
  ProcessResult result = run_process({"/usr/bin/dpkg-deb", "-f", PACKAGE_DEB, name});
  return result.out;
}

std::vector<std::string> installed_files() {
  ProcessResult list = run_process({"/usr/bin/dpkg-query", "-L", "zorvbasic"});
  std::vector<std::string> files;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && !fs::is_directory(line)) files.push_back(line);
  return files;
}

std::string expected_terminal_output() {
  std::string text = testsupport::read_file(std::string(EXAMPLES_EXPECTED_DIR) + "/functions.out");
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

void run_demo() {
  TempDir dir;
  fs::copy_file("/usr/share/doc/zorvbasic/examples/functions.bas", dir.file("functions.bas"));
  BackgroundProcess board({"/usr/bin/vboard", "-b", "ka", "--link", dir.file("port")});
  ASSERT_TRUE(board.wait_for_output("/dev/", 30000)) << board.output();
  RunOptions options;
  options.working_dir = dir.path();
  // functions.bas includes mathlib.bas, which only the kit's include directory holds.
  BackgroundProcess terminal({"/usr/bin/zorvbasic", "-b", "ka", "-p", dir.file("port"), "-t", "functions.bas"},
                             options);
  std::string expected = expected_terminal_output();
  EXPECT_TRUE(terminal.wait_for_output(expected, 60000)) << terminal.output();
  EXPECT_NE(terminal.output().find("code size:"), std::string::npos) << terminal.output();
  EXPECT_EQ(terminal.stop(SIGINT), 0);
  EXPECT_TRUE(testsupport::file_exists(dir.file("functions.bai")));
}

// The installed completion and vim files are found where bash and vim look.
void check_editor_and_shell_setup() {
  ProcessResult completion = run_process(
      {"/bin/bash", "--norc", "--noprofile", "-c",
       "source /usr/share/bash-completion/bash_completion && _completion_loader zorvbasic; "
       "complete -p zorvbasic"});
  EXPECT_EQ(completion.out, "complete -F _zorvbasic zorvbasic\n") << completion.err;
  TempDir dir;
  RunOptions options;
  options.working_dir = dir.path();
  ProcessResult vim = run_process({"/usr/bin/vim", "-u", "NONE", "-i", "NONE", "-N", "-es", "-c",
                                   "compiler zorvbasic", "-c", "call writefile([&makeprg], 'out.txt')",
                                   "-c", "qa!"},
                                  options);
  EXPECT_EQ(vim.exit_status, 0) << vim.out << vim.err;
  EXPECT_EQ(testsupport::read_file(dir.file("out.txt")), "zorvbasic -b za -c $* %:S\n");
}

TEST(DebianPackage, InstallsRunsTheDemoAndLeavesNothingWhenRemoved) {
  if (std::string(PACKAGE_DEB).empty())
    GTEST_SKIP() << "no package given: scripts/package.sh makes one, then configure with "
                    "-DZORV_PACKAGE_DEB=PATH (scripts/test.sh does both when run as root)";
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  MachineLock lock;
  if (package_installed())
    GTEST_SKIP() << "the zorvbasic package is installed on this system already; the test leaves it alone";

  EXPECT_EQ(field("Package"), "zorvbasic\n");
  EXPECT_EQ(field("Version"), std::string(ZORV_VERSION) + "\n");
  EXPECT_NE(field("Maintainer"), "");
  std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libwxgtk3.2"), std::string::npos) << "the window program is included: " << depends;

  PurgeAtExit purge;
  ProcessResult install = apt_get({"install", PACKAGE_DEB});
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  ASSERT_TRUE(package_installed());
  std::vector<std::string> files = installed_files();
  for (const char* path :
       {"/usr/bin/zorvbasic", "/usr/bin/zorvbasicw", "/usr/bin/vboard", "/usr/bin/tiledrop",
        "/usr/bin/kickport", "/usr/bin/zorvbasic-lsp", "/usr/share/man/man1/zorvbasic-lsp.1.gz",
        "/usr/share/zorvbasic/editors/neovim/zorvbasic.lua", "/usr/share/man/man1/zorvbasic.1.gz", "/usr/share/man/man1/zorvbasicw.1.gz",
        "/usr/share/man/man1/vboard.1.gz", "/usr/share/man/man1/tiledrop.1.gz",
        "/usr/share/man/man1/kickport.1.gz", "/usr/share/bash-completion/completions/zorvbasic",
        "/usr/share/bash-completion/completions/vboard", "/usr/share/bash-completion/completions/tiledrop",
        "/usr/share/doc/zorvbasic/examples/hello.bas", "/usr/share/doc/zorvbasic/examples/mathlib.bas",
        "/usr/share/zorvbasic/include/mathlib.bas", "/usr/share/zorvbasic/kvx_default_NTSC_palette_192x1.bmp",
        "/usr/share/zorvbasic/editors/textmate/zorvbasic.tmLanguage.json",
        "/usr/share/vim/vimfiles/compiler/zorvbasic.vim", "/usr/share/vim/vimfiles/syntax/zorvbasic.vim"})
    EXPECT_NE(std::find(files.begin(), files.end(), path), files.end()) << path;
  ProcessResult version = run_process({"/usr/bin/zorvbasic", "--version"});
  EXPECT_EQ(version.out, std::string("zorvbasic ") + ZORV_VERSION + "\n");

  run_demo();
  check_editor_and_shell_setup();

  ProcessResult remove = apt_get({"remove", "zorvbasic"});
  ASSERT_EQ(remove.exit_status, 0) << remove.out << remove.err;
  EXPECT_FALSE(package_installed());
  // No configuration files either, so nothing waits for a purge.
  ProcessResult status = run_process({"/usr/bin/dpkg-query", "-W", "-f=${db:Status-Status}", "zorvbasic"});
  EXPECT_TRUE(status.exit_status != 0 || status.out == "not-installed") << status.out;
  for (const std::string& path : files) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  for (const char* folder : {"/usr/share/zorvbasic", "/usr/share/doc/zorvbasic"})
    EXPECT_FALSE(fs::exists(folder)) << folder;
}

}  // namespace
