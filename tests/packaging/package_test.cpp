// The Debian packages: their fields and lintian's verdict; what installing
// `zorvbasic` alone brings onto a minimal system; and on this system, both
// installed with apt-get, the README's demo run from the installed programs
// alone (a virtual board, a compile, a download and the terminal), and
// removed again without a trace. Installing needs root and the packages
// (scripts/test.sh makes them when run as root); parallel runs on one
// machine take turns through a lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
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

// The noninteractive frontend keeps a package's configuration from stopping at a question nobody
// can answer. The limit of 900000 ms (900 s) is longer than the 600 s that apt_get() lets apt wait
// for the lock, so apt gives up by itself before the process is timed out.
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

// Both conditions count: dpkg-query fails for a name it does not know, but succeeds for a package
// that was removed with its configuration files left, with another status word. The format has no
// newline, so the word is compared bare.
bool package_installed(const std::string& name = "zorvbasic") {
  ProcessResult status = run_process({"/usr/bin/dpkg-query", "-W", "-f=${db:Status-Status}", name});
  return status.exit_status == 0 && status.out == "installed";
}

// The window's package lies beside the command line's, as scripts/package.sh makes them.
std::string gui_package() {
  // Searching backwards from position 0 makes rfind a test for a prefix. The underscore after the
  // version keeps 1.2 from matching a package of 1.20. Iterating throws when the folder does not
  // exist, so callers first ask skip_without_packages(), and then check for the empty result.
  for (const auto& entry : fs::directory_iterator(fs::path(PACKAGE_DEB).parent_path()))
    if (entry.path().filename().string().rfind("zorvbasic-gui_" ZORV_VERSION "_", 0) == 0) return entry.path().string();
  return "";
}

bool skip_without_packages() {
  return std::string(PACKAGE_DEB).empty();
}
const char* const NO_PACKAGES =
    "no package given: scripts/package.sh makes them, then configure with "
    "-DZORV_PACKAGE_DEB=PATH of the zorvbasic package (scripts/test.sh does both when run as root)";

// Libraries of a desktop: none of them may come with the command-line kit.
const char* const GUI_LIBRARIES[] = {"libgtk", "libwx", "libsdl", "libx11", "libwayland", "libgl", "libgdk"};

// Only one package test at a time on a machine: they install the same package.
class MachineLock {
 public:
  // flock blocks until the other run lets go. O_CLOEXEC keeps the descriptor out of the programs
  // the test starts; one that lived on with it would hold the lock after the test.
  MachineLock() : fd_(open("/run/lock/zorvbasic-package-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  // Closing the descriptor releases the lock; the lock file itself stays for the next run.
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time and give up the lock while the original
  // still relies on it.
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

// Whatever happens in the test, the package does not stay behind.
struct PurgeAtExit {
  // The window's package goes first because it depends on the other. The destructor also runs when
  // an ASSERT leaves the test early; after an ordinary removal neither package is installed and it
  // does nothing.
  ~PurgeAtExit() {
    for (const char* name : {"zorvbasic-gui", "zorvbasic"})
      if (package_installed(name)) apt_get({"purge", name});
  }
};

// Asked for one field, dpkg-deb prints the bare value and a newline, which is why callers compare
// with "zorvbasic\n". A field the package lacks gives an empty string.
std::string field(const std::string& package, const std::string& name) {
  ProcessResult result = run_process({"/usr/bin/dpkg-deb", "-f", package, name});
  return result.out;
}

// Directories are dropped because dpkg also lists shared ones such as /usr/bin, which rightly
// outlive the package. Call this while the package is installed: afterwards dpkg has no list to
// give.
std::vector<std::string> installed_files(const std::string& package) {
  ProcessResult list = run_process({"/usr/bin/dpkg-query", "-L", package});
  std::vector<std::string> files;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && !fs::is_directory(line)) files.push_back(line);
  return files;
}

// The terminal shows the board's line ends as CR LF while the expected file has LF alone, so
// "a\nb" becomes "a\r\nb".
std::string expected_terminal_output() {
  std::string text = testsupport::read_file(std::string(EXAMPLES_EXPECTED_DIR) + "/functions.out");
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// The board must run first, since its --link gives the port that the terminal opens. The directory
// is declared before both processes and so outlives them. A failed ASSERT here leaves only this
// function, and the calling test goes on.
void run_demo() {
  TempDir dir;
  // Working on a copy keeps the compiled functions.bai out of the installed documentation folder.
  fs::copy_file("/usr/share/doc/zorvbasic/examples/functions.bas", dir.file("functions.bas"));
  BackgroundProcess board({"/usr/bin/vboard", "-b", "ka", "--link", dir.file("port")});
  // The board names its device once it has one; starting the compiler earlier could find no port.
  ASSERT_TRUE(board.wait_for_output("/dev/")) << board.output();
  RunOptions options;
  options.working_dir = dir.path();
  // functions.bas includes mathlib.bas, which only the kit's include directory holds.
  BackgroundProcess terminal({"/usr/bin/zorvbasic", "-b", "ka", "-p", dir.file("port"), "-t", "functions.bas"},
                             options);
  std::string expected = expected_terminal_output();
  // The program's output comes last, after compile and download, so once it has arrived the checks
  // below need no waiting of their own.
  EXPECT_TRUE(terminal.wait_for_output(expected)) << terminal.output();
  EXPECT_NE(terminal.output().find("code size:"), std::string::npos) << terminal.output();
  // An interrupt is the normal way out of the terminal, so it has to end with status 0.
  EXPECT_EQ(terminal.stop(SIGINT), 0);
  EXPECT_TRUE(testsupport::file_exists(dir.file("functions.bai")));
}

// The installed completion and vim files are found where bash and vim look.
void check_editor_and_shell_setup() {
  // The loader is what bash-completion calls on the first Tab after a command, so this also tests
  // the file's name and place. It returns 124 after loading a file, hence the semicolon: with &&
  // the `complete -p` would never run.
  ProcessResult completion = run_process(
      {"/bin/bash", "--norc", "--noprofile", "-c",
       "source /usr/share/bash-completion/bash_completion && _completion_loader zorvbasic; "
       "complete -p zorvbasic"});
  EXPECT_EQ(completion.out, "complete -F _zorvbasic zorvbasic\n") << completion.err;
  TempDir dir;
  RunOptions options;
  options.working_dir = dir.path();
  // No vimrc and no viminfo are read, so the user's setup cannot change the result; -N undoes the
  // compatible mode that -u NONE brings, and -es runs without a screen. Vim writes the option to a
  // file in the temporary directory, from where it is read back.
  ProcessResult vim = run_process({"/usr/bin/vim", "-u", "NONE", "-i", "NONE", "-N", "-es", "-c",
                                   "compiler zorvbasic", "-c", "call writefile([&makeprg], 'out.txt')",
                                   "-c", "qa!"},
                                  options);
  EXPECT_EQ(vim.exit_status, 0) << vim.out << vim.err;
  EXPECT_EQ(testsupport::read_file(dir.file("out.txt")), "zorvbasic -b za -c --diagnostics-format=gcc $* %:S\n");
}

// One package's entry in dpkg's status file.
struct StatusEntry {
  std::string text;
  std::vector<std::vector<std::string>> needs;  // Depends and Pre-Depends: each a list of alternatives
  bool required = false;                        // priority required, or essential
};

// The newline before the name ties the match to the start of a line, so "Depends" is not found
// inside "Pre-Depends". The stanza must therefore begin with a newline, or its first field is
// missed. In "\nPackage: vim\n" the name is found at 0 and the value starts at 0 + 7 + 3 = 10.
std::string field_of(const std::string& stanza, const std::string& name) {
  const size_t at = stanza.find("\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 3;
  return stanza.substr(from, stanza.find('\n', from) - from);
}

// "a (>= 1), b | c:any" as {{"a"}, {"b", "c"}}.
std::vector<std::vector<std::string>> needed_names(const std::string& list) {
  std::vector<std::vector<std::string>> needs;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    std::vector<std::string> alternatives;
    std::istringstream choices(item);
    for (std::string choice; std::getline(choices, choice, '|');) {
      std::istringstream words(choice);
      std::string name;
      // Reading one word drops the version in parentheses, and the cut at the colon below drops an
      // architecture such as ":any".
      words >> name;
      if (!name.empty()) alternatives.push_back(name.substr(0, name.find(':')));
    }
    // Empty items leave nothing behind, so the lone comma that minimal_status() passes for a
    // package without dependencies yields an empty list.
    if (!alternatives.empty()) needs.push_back(alternatives);
  }
  return needs;
}

// The dpkg status of a minimal Debian: the packages of priority required
// (those every installation has) and what they need, taken from this
// system's status file.
std::string minimal_status() {
  std::map<std::string, StatusEntry> entries;
  std::istringstream status(testsupport::read_file("/var/lib/dpkg/status"));
  // The leading newline is there for field_of(); keep_entry cuts it off again when it stores the
  // text.
  std::string stanza = "\n";
  // Files the stanza collected so far under its package name and starts the next one. A stanza
  // without a name, as after two blank lines, is ignored.
  auto keep_entry = [&] {
    const std::string name = field_of(stanza, "Package");
    if (!name.empty()) {
      StatusEntry& entry = entries[name];
      entry.text = stanza.substr(1);
      entry.needs = needed_names(field_of(stanza, "Depends") + "," + field_of(stanza, "Pre-Depends"));
      entry.required = field_of(stanza, "Priority") == "required" || field_of(stanza, "Essential") == "yes";
    }
    stanza = "\n";
  };
  for (std::string line; std::getline(status, line);) {
    if (line.empty()) keep_entry();
    else stanza += line + "\n";
  }
  // The last stanza may end with the file instead of a blank line. If it was already filed, only
  // "\n" is left and nothing happens.
  keep_entry();
  std::set<std::string> kept;
  std::vector<std::string> to_visit;
  for (const auto& [name, entry] : entries)
    if (entry.required) to_visit.push_back(name);
  // Follows dependencies until nothing new turns up. A name already kept is skipped, so packages
  // that need each other do not loop forever.
  while (!to_visit.empty()) {
    const std::string name = to_visit.back();
    to_visit.pop_back();
    if (!kept.insert(name).second) continue;
    // Of each list of alternatives the first one this system knows is taken: for {"b", "c"} with
    // only c in the status file, c is visited. If none is known, the dependency adds nothing.
    for (const std::vector<std::string>& alternatives : entries[name].needs)
      for (const std::string& alternative : alternatives)
        if (entries.count(alternative)) {
          to_visit.push_back(alternative);
          break;
        }
  }
  std::string text;
  // Each text ends with its own newline, so one more makes the blank line that separates stanzas.
  for (const std::string& name : kept) text += entries[name].text + "\n";
  return text;
}

// Only reads the package files, so it needs neither root nor the machine lock.
TEST(DebianPackage, FieldsAndLintianFindNothingToReport) {
  if (skip_without_packages()) GTEST_SKIP() << NO_PACKAGES;
  const std::string gui = gui_package();
  ASSERT_FALSE(gui.empty()) << "no zorvbasic-gui package beside " << PACKAGE_DEB;

  EXPECT_EQ(field(PACKAGE_DEB, "Package"), "zorvbasic\n");
  EXPECT_EQ(field(PACKAGE_DEB, "Version"), std::string(ZORV_VERSION) + "\n");
  EXPECT_NE(field(PACKAGE_DEB, "Maintainer"), "");
  const std::string depends = field(PACKAGE_DEB, "Depends");
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libpng16-16"), std::string::npos) << "vboard's --screen loads libpng: " << depends;
  // The search covers the whole field, so a library is found at any place in the list and with any
  // suffix to its name.
  for (const char* library : GUI_LIBRARIES) EXPECT_EQ(depends.find(library), std::string::npos) << depends;
  EXPECT_NE(field(PACKAGE_DEB, "Recommends").find("libsdl2-2.0-0"), std::string::npos)
      << "vboard's window wants SDL";

  EXPECT_EQ(field(gui, "Package"), "zorvbasic-gui\n");
  EXPECT_EQ(field(gui, "Version"), std::string(ZORV_VERSION) + "\n");
  const std::string gui_depends = field(gui, "Depends");
  EXPECT_NE(gui_depends.find("libwxgtk3.2"), std::string::npos) << gui_depends;
  // The exact version ties the two packages together, so that an upgrade cannot mix a window of
  // one version with a kit of another.
  EXPECT_NE(gui_depends.find("zorvbasic (= " ZORV_VERSION ")"), std::string::npos) << gui_depends;

  ASSERT_FALSE(std::string(LINTIAN).empty()) << "lintian is not installed (scripts/debian-packages.txt has it)";
  for (const std::string& package : {std::string(PACKAGE_DEB), gui}) {
    SCOPED_TRACE(package);
    RunOptions options;
    options.timeout_ms = 900000;
    ProcessResult lintian = run_process({LINTIAN, "--fail-on", "error,warning", package}, options);
    EXPECT_EQ(lintian.exit_status, 0) << lintian.out << lintian.err;
    // The exit status already tells of errors and warnings; going through the lines reports each
    // one as a failure of its own.
    std::istringstream lines(lintian.out);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
  }
}

// The packages apt would install for the zorvbasic package on a system
// whose dpkg status is `status_file`; the extra arguments go to apt-get.
std::vector<std::string> installation_plan(const std::string& status_file, const std::vector<std::string>& extra) {
  // With -s apt only simulates, so nothing is installed, and without locking it needs no rights to
  // the lock files. The other status file makes apt take that list for the installed system.
  std::vector<std::string> argv = {"/usr/bin/apt-get", "-s", "-q", "-o", "Dir::State::status=" + status_file,
                                   "-o", "Debug::NoLocking=1", "install"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(PACKAGE_DEB);
  ProcessResult plan = run_process(argv, apt_options());
  EXPECT_EQ(plan.exit_status, 0) << plan.out << plan.err;
  std::vector<std::string> installed;
  std::istringstream lines(plan.out);
  // A planned installation reads "Inst libpng16-16 (...": the name starts at 5 and the next space
  // is at 16, so 11 characters are taken.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Inst ", 0) == 0) installed.push_back(line.substr(5, line.find(' ', 5) - 5));
  // Guards against a plan that was read wrongly: an empty list would let the check for GUI
  // libraries pass without testing anything.
  EXPECT_NE(std::find(installed.begin(), installed.end(), "zorvbasic"), installed.end()) << plan.out;
  return installed;
}

// What apt would install with `zorvbasic` on a system that has only the
// required packages, told as a count: without the recommended packages
// (SDL for vboard's window, bash-completion) no library of a desktop comes.
TEST(DebianPackage, ConsolePackageOnAMinimalSystemBringsNoGuiLibrary) {
  if (skip_without_packages()) GTEST_SKIP() << NO_PACKAGES;
  TempDir dir;
  dir.write("status", minimal_status());
  for (bool recommended : {false, true}) {
    const std::vector<std::string> installed =
        installation_plan(dir.file("status"), recommended ? std::vector<std::string>{}
                                                          : std::vector<std::string>{"--no-install-recommends"});
    std::string names;
    for (const std::string& name : installed) names += " " + name;
    std::printf("zorvbasic on a minimal system, %s the recommended packages, installs %zu packages:%s\n",
                recommended ? "with" : "without", installed.size(), names.c_str());
    // The plan with recommendations is printed for information only, since SDL may bring desktop
    // libraries with it.
    if (recommended) continue;
    for (const std::string& name : installed)
      for (const char* library : GUI_LIBRARIES) EXPECT_EQ(name.rfind(library, 0), std::string::npos) << name;
  }
}

TEST(DebianPackage, InstallsRunsTheDemoAndLeavesNothingWhenRemoved) {
  if (skip_without_packages()) GTEST_SKIP() << NO_PACKAGES;
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  // Taken before looking for installed packages; otherwise the packages of a parallel run would
  // look like the user's own and the test would be skipped.
  MachineLock lock;
  for (const char* name : {"zorvbasic", "zorvbasic-gui"})
    if (package_installed(name))
      GTEST_SKIP() << "the " << name << " package is installed on this system already; the test leaves it alone";
  const std::string gui = gui_package();
  ASSERT_FALSE(gui.empty()) << "no zorvbasic-gui package beside " << PACKAGE_DEB;

  // Declared after the check above, so it cannot purge a package the user had before, and after
  // the lock, so it is destroyed first and purges while the lock is still held.
  PurgeAtExit purge;
  ProcessResult install = apt_get({"install", PACKAGE_DEB});
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  ASSERT_TRUE(package_installed());
  EXPECT_FALSE(package_installed("zorvbasic-gui")) << "zorvbasic alone installs no window";
  // Kept until the end, where each of these paths must be gone.
  std::vector<std::string> files = installed_files("zorvbasic");
  for (const char* path :
       {"/usr/bin/zorvbasic", "/usr/bin/vboard", "/usr/bin/tiledrop", "/usr/bin/kickport",
        "/usr/bin/zorvbasic-lsp", "/usr/share/man/man1/zorvbasic-lsp.1.gz",
        "/usr/share/zorvbasic/editors/neovim/zorvbasic.lua",
        "/usr/share/man/man1/zorvbasic.1.gz", "/usr/share/man/man1/vboard.1.gz", "/usr/share/man/man1/tiledrop.1.gz",
        "/usr/share/man/man1/kickport.1.gz", "/usr/share/bash-completion/completions/zorvbasic",
        "/usr/share/bash-completion/completions/vboard", "/usr/share/bash-completion/completions/tiledrop",
        "/usr/share/doc/zorvbasic/copyright", "/usr/share/doc/zorvbasic/changelog.gz",
        "/usr/share/doc/zorvbasic/examples/hello.bas", "/usr/share/doc/zorvbasic/examples/mathlib.bas",
        "/usr/share/zorvbasic/include/mathlib.bas", "/usr/share/zorvbasic/kvx_default_NTSC_palette_192x1.bmp",
        "/usr/share/zorvbasic/editors/textmate/zorvbasic.tmLanguage.json", "/usr/share/zorvbasic/web/index.html",
        "/usr/share/zorvbasic/web/zorv_compiler.wasm", "/usr/share/zorvbasic/web/zorv_machine.wasm",
        "/usr/share/vim/vimfiles/compiler/zorvbasic.vim", "/usr/share/vim/vimfiles/syntax/zorvbasic.vim"})
    EXPECT_NE(std::find(files.begin(), files.end(), path), files.end()) << path;
  EXPECT_EQ(std::find(files.begin(), files.end(), "/usr/bin/zorvbasicw"), files.end());
  const std::string vsix = std::string("/usr/share/zorvbasic/editors/vscode/zorvbasic-") + ZORV_VERSION + ".vsix";
  EXPECT_NE(std::find(files.begin(), files.end(), vsix), files.end()) << vsix;
  ProcessResult version = run_process({"/usr/bin/zorvbasic", "--version"});
  EXPECT_EQ(version.out, std::string("zorvbasic ") + ZORV_VERSION + "\n");

  run_demo();
  check_editor_and_shell_setup();

  ProcessResult install_gui = apt_get({"install", gui});
  ASSERT_EQ(install_gui.exit_status, 0) << install_gui.out << install_gui.err;
  std::vector<std::string> gui_files = installed_files("zorvbasic-gui");
  for (const char* path : {"/usr/bin/zorvbasicw", "/usr/share/man/man1/zorvbasicw.1.gz",
                           "/usr/share/doc/zorvbasic-gui/copyright", "/usr/share/doc/zorvbasic-gui/changelog.gz"})
    EXPECT_NE(std::find(gui_files.begin(), gui_files.end(), path), gui_files.end()) << path;
  EXPECT_EQ(run_process({"/usr/bin/zorvbasicw", "--version"}).out, std::string("zorvbasicw ") + ZORV_VERSION + "\n");
  files.insert(files.end(), gui_files.begin(), gui_files.end());

  // A plain remove, not a purge, has to be enough to clear everything.
  ProcessResult remove = apt_get({"remove", "zorvbasic", "zorvbasic-gui"});
  ASSERT_EQ(remove.exit_status, 0) << remove.out << remove.err;
  // No configuration files either, so nothing waits for a purge.
  for (const char* name : {"zorvbasic", "zorvbasic-gui"}) {
    // package_installed() would not do here: it is also false for a package whose configuration
    // files remain, and that must fail.
    ProcessResult status = run_process({"/usr/bin/dpkg-query", "-W", "-f=${db:Status-Status}", name});
    EXPECT_TRUE(status.exit_status != 0 || status.out == "not-installed") << name << ": " << status.out;
  }
  // symlink_status does not follow links, so a dangling link left behind still counts as existing.
  for (const std::string& path : files) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  // installed_files() leaves directories out, so the packages' own folders are checked by name.
  for (const char* folder : {"/usr/share/zorvbasic", "/usr/share/doc/zorvbasic", "/usr/share/doc/zorvbasic-gui"})
    EXPECT_FALSE(fs::exists(folder)) << folder;
}

}  // namespace
