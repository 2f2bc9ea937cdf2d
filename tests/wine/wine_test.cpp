// The Windows programs under wine against the Linux ones: the same images,
// listings, line maps and tile text; downloads, the console terminal, kickport and the
// window through a COM port that the wine prefix maps to a vboard; the
// installer's kit working from the folder it was installed into.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process.h"
#include "vboard_driver.h"
#include "wine_prefix.h"

using testsupport::BackgroundProcess;
using testsupport::file_exists;
using testsupport::lf_lines;
using testsupport::ProcessResult;
using testsupport::read_file;
using testsupport::run_process;
using testsupport::RunOptions;
using testsupport::TempDir;
using vboardtest::VBoard;
using winetest::WinePrefix;
using winetest::windows_path;
using winetest::windows_program;

namespace {

const std::string WIN_ZORVBASIC = windows_program("cli/zorvbasic.exe");
const std::string WIN_TILEDROP = windows_program("tools/tiledrop/tiledrop.exe");
const std::string WIN_KICKPORT = windows_program("tools/kickport/kickport.exe");
const std::string WIN_ZORVBASICW = windows_program("gui/zorvbasicw.exe");
const std::string PALETTE_NAME = "kvx_default_NTSC_palette_192x1.bmp";

std::vector<std::string> sources_in(const std::string& folder) {
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".bas") sources.push_back(entry.path().string());
  std::sort(sources.begin(), sources.end());
  return sources;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A missing palette's places are each build's own folders: the list is cut
// off after "no such file in" (its own tests check it on either side).
std::string without_places(std::string text) {
  const std::string marker = "no such file in ";
  size_t at = text.find(marker);
  if (at != std::string::npos) text.erase(at + marker.size(), text.find('\n', at) - at - marker.size());
  return text;
}

std::string installer_path() {
  std::string package = windows_program("package");
  for (const auto& entry : std::filesystem::directory_iterator(package)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 10 && name.compare(name.size() - 10, 10, "-setup.exe") == 0) return entry.path().string();
  }
  return "";
}

bool wait_until(bool (*done)(const VBoard&), const VBoard& board, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done(board)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(WineCompiler, ImagesAndListingsAreTheLinuxBuilds) {
  WinePrefix wine;
  std::vector<std::string> sources = sources_in(EXAMPLES_DIR);
  for (const std::string& source : sources_in(PROGRAMS_DIR)) sources.push_back(source);
  ASSERT_GT(sources.size(), 10u);
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    TempDir linux_dir, windows_dir;
    const std::string name = base_name(source);
    linux_dir.write(name, read_file(source));
    windows_dir.write(name, read_file(source));
    // The source's own folder is the working directory, for its INCLUDE lines.
    RunOptions options;
    options.working_dir = source.substr(0, source.rfind('/'));
    ProcessResult on_linux = run_process({ZORVBASIC, "-b", "ka", "-c", "-d", linux_dir.file(name)}, options);
    ProcessResult on_windows =
        wine.run({WIN_ZORVBASIC, "-b", "ka", "-c", "-d", windows_path(windows_dir.file(name))}, options);
    const std::string image = name.substr(0, name.size() - 4) + ".bai";
    EXPECT_EQ(on_windows.exit_status, on_linux.exit_status);
    EXPECT_EQ(lf_lines(on_windows.out), on_linux.out);
    EXPECT_EQ(lf_lines(on_windows.err), on_linux.err);
    ASSERT_TRUE(file_exists(linux_dir.file(image)));
    EXPECT_EQ(read_file(windows_dir.file(image)), read_file(linux_dir.file(image)));
    // The line maps beside the images, which name source files without their folders.
    const std::string map = name.substr(0, name.size() - 4) + ".map";
    EXPECT_EQ(read_file(windows_dir.file(map)), read_file(linux_dir.file(map)));
  }
}

TEST(WineTiledrop, TileTextIsTheLinuxBuilds) {
  WinePrefix wine;
  TempDir pictures;
  // Both programs find the palette picture in the working directory; the
  // Windows build made its own, which must be the same.
  const std::string windows_palette = read_file(windows_program("tools/tiledrop/" + PALETTE_NAME));
  ASSERT_EQ(windows_palette, read_file(std::filesystem::path(TILEDROP).parent_path() / PALETTE_NAME));
  pictures.write(PALETTE_NAME, windows_palette);
  for (const char* seed : {"bmp3-8.bmp", "bmp3-24.bmp", "top-down-24.bmp"})
    pictures.write(seed, read_file(std::string(TILEDROP_SEEDS_DIR) + "/" + seed));
  ASSERT_EQ(run_process({CONVERT, "-size", "32x16", "gradient:red-blue", "-type", "truecolor",
                         "BMP3:" + pictures.file("gradient24.bmp")}).exit_status, 0);
  ASSERT_EQ(run_process({CONVERT, "-size", "32x16", "plasma:fractal", "-seed", "7", "-colors", "40",
                         "-type", "palette", "-compress", "none", "BMP3:" + pictures.file("plasma8.bmp")})
                .exit_status, 0);
  const std::vector<std::vector<std::string>> runs = {
      {PALETTE_NAME, "-W16", "-H1", "-C12"},
      {PALETTE_NAME, "-W8", "-H1", "-C24", "-VGA", "-D"},
      {"gradient24.bmp"},
      {"gradient24.bmp", "-W4", "-H4", "-C32", "-TW8", "-FX", "-FY"},
      // Named with a folder, the palette is taken as given by both builds.
      {"plasma8.bmp", "-W8", "-H8", "-C4", "-A3", "-V", "-P./" + PALETTE_NAME},
      {"plasma8.bmp", "-W4", "-H4", "-XY2,1", "-VGA"},
      {"plasma8.bmp", "-W5", "-H5", "-ST1,1", "-C4", "-B"},
      {"bmp3-8.bmp", "-W2", "-H2", "-C5"},
      {"bmp3-24.bmp", "-W3", "-H2"},
      {"top-down-24.bmp", "-W1", "-H1", "-C6", "-D"},
      {"gradient24.bmp", "-XY9,9"},  // a tile outside the picture
      {"missing.bmp"},
      {"gradient24.bmp", "-Pnone.bmp"},
      {},  // the help
  };
  RunOptions options;
  options.working_dir = pictures.path();
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments.empty() ? "(help)" : arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    std::vector<std::string> linux_argv = {TILEDROP}, windows_argv = {WIN_TILEDROP};
    linux_argv.insert(linux_argv.end(), arguments.begin(), arguments.end());
    windows_argv.insert(windows_argv.end(), arguments.begin(), arguments.end());
    ProcessResult on_linux = run_process(linux_argv, options);
    ProcessResult on_windows = wine.run(windows_argv, options);
    EXPECT_EQ(on_windows.exit_status, on_linux.exit_status);
    EXPECT_EQ(lf_lines(on_windows.out), on_linux.out);
    EXPECT_EQ(without_places(lf_lines(on_windows.err)), without_places(on_linux.err));
  }
}

struct PortCase {
  std::string board;
  int com_number;
  std::string port_argument;  // as the user types it after -p
};

void PrintTo(const PortCase& c, std::ostream* out) { *out << c.board << " on COM" << c.com_number; }

class WineDownload : public testing::TestWithParam<PortCase> {};

// The same image goes out byte for byte as from the Linux build.
TEST_P(WineDownload, WireCarriesWhatLinuxSends) {
  const PortCase& c = GetParam();
  WinePrefix wine;
  VBoard windows_board(c.board), linux_board(c.board);
  wine.map_port(c.com_number, windows_board.device());
  TempDir dir;
  dir.write("hello.bas", read_file(std::string(EXAMPLES_DIR) + "/hello.bas"));
  ProcessResult on_windows =
      wine.run({WIN_ZORVBASIC, "-b", c.board, "-p", c.port_argument, windows_path(dir.file("hello.bas"))});
  EXPECT_EQ(on_windows.exit_status, 0) << on_windows.out << on_windows.err;
  ProcessResult on_linux = run_process({ZORVBASIC, "-b", c.board, "-p", linux_board.device(), dir.file("hello.bas")});
  ASSERT_EQ(on_linux.exit_status, 0) << on_linux.out << on_linux.err;
  ASSERT_TRUE(windows_board.wait_for("run"));
  ASSERT_TRUE(linux_board.wait_for("run"));
  EXPECT_FALSE(windows_board.wire("in", "run").empty());
  EXPECT_EQ(windows_board.wire("in", "run"), linux_board.wire("in", "run"));
}

INSTANTIATE_TEST_SUITE_P(Boards, WineDownload,
                         testing::Values(PortCase{"ka", 5, "COM5"}, PortCase{"kp", 12, "12"}));

std::string with_port_renamed(std::string text, const std::string& port, const std::string& name) {
  for (size_t at = text.find(port); at != std::string::npos; at = text.find(port, at + name.size()))
    text.replace(at, port.size(), name);
  return text;
}

TEST(WineDownloadFault, RefusingBoardFailsWithItsCause) {
  WinePrefix wine;
  VBoard windows_board("ka", {"--fault", "wrong-answer:1"}), linux_board("ka", {"--fault", "wrong-answer:1"});
  wine.map_port(5, windows_board.device());
  TempDir dir;
  dir.write("hello.bas", read_file(std::string(EXAMPLES_DIR) + "/hello.bas"));
  ProcessResult on_windows = wine.run({WIN_ZORVBASIC, "-b", "ka", "-p", "COM5", "hello.bas"},
                                      RunOptions{"", dir.path(), {}, 60000});
  ProcessResult on_linux = run_process({ZORVBASIC, "-b", "ka", "-p", linux_board.device(), "hello.bas"},
                                       RunOptions{"", dir.path(), {}, 60000});
  EXPECT_EQ(on_windows.exit_status, 1);
  EXPECT_NE(on_linux.out.find("Download failed: hello.bai"), std::string::npos) << on_linux.out;
  // The cause names the port as the user gave it.
  EXPECT_EQ(lf_lines(on_windows.out), with_port_renamed(on_linux.out, linux_board.device(), "COM5"));
  EXPECT_EQ(lf_lines(on_windows.err), with_port_renamed(on_linux.err, linux_board.device(), "COM5"));
  EXPECT_NE(on_windows.err.find("COM5"), std::string::npos) << on_windows.err;
}

TEST(WineKickport, PulsesTheMappedPortAndRefusesAnother) {
  WinePrefix wine;
  VBoard board("ka");
  wine.map_port(5, board.device());
  ProcessResult pulsed = wine.run({WIN_KICKPORT, "5"});
  EXPECT_EQ(pulsed.exit_status, 0);
  EXPECT_EQ(pulsed.out + pulsed.err, "");
  // Opening the port is what resets the virtual board: the open is seen.
  EXPECT_TRUE(board.wait_for("open"));
  EXPECT_TRUE(board.wait_for("close"));
  // A number no prefix maps to a device of the machine.
  ProcessResult missing = wine.run({WIN_KICKPORT, "250"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(lf_lines(missing.err), "can't open COM250\n");
  ProcessResult usage = wine.run({WIN_KICKPORT});
  EXPECT_EQ(usage.exit_status, 1);
  EXPECT_EQ(lf_lines(usage.err), "usage: kickport <port>\n");
}

// A console window for a Windows console program: a tmux session of its
// own, whose screen the test reads as the user would see it (wine draws its
// console with cursor movements, so the raw bytes are not the text).
class TmuxConsole {
 public:
  explicit TmuxConsole(const std::string& command) : socket_(dir_.file("tmux")) {
    // The status after the program ends stays on the screen.
    tmux({"new-session", "-d", "-x", "120", "-y", "30", command + "; echo \"status=$?\"; sleep 600"});
  }
  ~TmuxConsole() { tmux({"kill-server"}); }
  std::string screen() const { return tmux({"capture-pane", "-p"}).out; }
  bool wait_for(const std::string& text, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (screen().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }
  void keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments = {"send-keys"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(arguments);
  }

 private:
  ProcessResult tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {TMUX, "-S", socket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_process(argv);
  }
  TempDir dir_;
  std::string socket_;
};

// zorvbasic -t in a console: the board's text shows, typed keys go to the
// board, Enter as CR and F1 as its two codes, and the interrupt key ends it.
TEST(WineTerminal, ShowsTheBoardAndSendsTypedKeys) {
  WinePrefix wine;
  VBoard board("ka");
  wine.map_port(5, board.device());
  TempDir dir;
  dir.write("hello.bas", read_file(std::string(EXAMPLES_DIR) + "/hello.bas"));
  TmuxConsole console(std::string(WINE) + " " + WIN_ZORVBASIC + " -b ka -p COM5 -t '" +
                      windows_path(dir.file("hello.bas")) + "'");
  ASSERT_TRUE(console.wait_for("What is your name?", 120000)) << console.screen();
  console.keys({"Bob", "Enter"});
  EXPECT_TRUE(console.wait_for("Hello, Bob!", 60000)) << console.screen();
  EXPECT_NE(board.wire("in").find("Bob\r"), std::string::npos);
  console.keys({"F1"});
  EXPECT_TRUE(wait_until([](const VBoard& b) { return b.wire("in").find(std::string("\0\x3b", 2)) != std::string::npos; },
                         board, 30000));
  console.keys({"C-c"});
  EXPECT_TRUE(console.wait_for("status=0", 60000)) << console.screen();
}

std::string window_named(const std::string& name) {
  ProcessResult found = run_process({XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^" + name + "$"},
                                    RunOptions{"", "", {}, 120000});
  return found.exit_status == 0 ? found.out.substr(0, found.out.find('\n')) : "";
}

// The windowed program opens the port its settings name and shows the board;
// Load takes a source from the Windows file dialog, in a folder whose name
// has a blank and a letter outside ASCII, compiles and downloads it.
TEST(WineWindow, OpensTheMappedPortAndLoadsThroughTheFileDialog) {
  BackgroundProcess xvfb({XVFB, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xvfb.wait_for_output("\n", 60000));
  std::string display = ":" + xvfb.output().substr(0, xvfb.output().find('\n'));
  // The prefix must start with the display known, or wine has no window driver.
  setenv("DISPLAY", display.c_str(), 1);
  WinePrefix wine;
  VBoard board("ka");
  wine.map_port(5, board.device());
  ASSERT_EQ(wine.run({"reg", "add", "HKCU\\Software\\zorvbasic", "/v", "port", "/d", "COM5", "/f"}).exit_status, 0);
  TempDir dir;
  const std::string folder = dir.file("my programs \xc3\xb6");
  std::filesystem::create_directory(folder);
  const std::string hello = read_file(std::string(EXAMPLES_DIR) + "/hello.bas");
  testsupport::TempDir reference;
  reference.write("hello.bas", hello);
  ASSERT_EQ(run_process({ZORVBASIC, "-b", "ka", "-c", reference.file("hello.bas")}).exit_status, 0);
  std::ofstream(folder + "/hello.bas", std::ios::binary) << hello;

  BackgroundProcess window({WINE, WIN_ZORVBASICW});
  // Opening the port resets the board: the window holds it.
  ASSERT_TRUE(board.wait_for("open", 1, 120000));
  const std::string main_window = window_named("zorvbasic");
  ASSERT_FALSE(main_window.empty());
  // The Load tool, the first of the toolbar.
  run_process({XDOTOOL, "mousemove", "--window", main_window, "20", "40", "click", "1"});
  ASSERT_FALSE(window_named("Select a file to load").empty());
  run_process({XDOTOOL, "type", "--delay", "20", windows_path(folder + "/hello.bas")});
  run_process({XDOTOOL, "key", "Return"});
  // Downloaded: the board leaves its boot loader and runs the program.
  ASSERT_TRUE(board.wait_for("run", 1, 120000));
  EXPECT_EQ(read_file(folder + "/hello.bai"), read_file(reference.file("hello.bai")));
  EXPECT_EQ(board.wire("in", "run").substr(0, 2), "\x50\x20");
  // The pointer off the tool (no tooltip), and time for the board's question
  // to reach the window, before it is photographed.
  run_process({XDOTOOL, "mousemove", "--window", main_window, "300", "180"});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::remove(SCREENSHOT_PATH);
  EXPECT_EQ(run_process({IMPORT, "-window", main_window, SCREENSHOT_PATH}).exit_status, 0);
  EXPECT_TRUE(file_exists(SCREENSHOT_PATH));
  run_process({XDOTOOL, "key", "--window", main_window, "alt+x"});
  EXPECT_EQ(window.wait(60000), 0);
}

// Installed silently into a folder, the kit finds its include files and its
// palette there from an unrelated working folder, also when the folder's name
// has a letter outside the ANSI code page (wine's is 1252, which lacks the
// Cyrillic letter): the programs then know their folder by its short name.
TEST(WineInstaller, InstalledKitWorksFromItsFolder) {
  WinePrefix wine;
  const std::string installer = installer_path();
  ASSERT_FALSE(installer.empty()) << "no installer in " << windows_program("package");
  // The installer takes the folder unquoted, so it has no blank.
  const std::string folder = "C:\\Kit\xd0\xb6";
  ASSERT_EQ(wine.run({installer, "/S", "/D=" + folder}).exit_status, 0);
  const std::string kit = wine.path() + "/drive_c/Kit\xd0\xb6";
  for (const char* file : {"bin/zorvbasic.exe", "bin/zorvbasicw.exe", "bin/tiledrop.exe", "bin/kickport.exe",
                           "bin/kvx_default_NTSC_palette_192x1.bmp", "include/mathlib.bas",
                           "examples/hello.bas", "README.md"})
    EXPECT_TRUE(file_exists(kit + "/" + file)) << file;
  TempDir dir;
  const std::string source = "OPTION target = \"kvx\"\nINCLUDE \"mathlib.bas\"\nPRINT GCD(84, 35)\n";
  dir.write("uses_library.bas", source);
  const RunOptions in_dir{"", dir.path(), {}, 60000};
  ProcessResult compiled = wine.run({folder + "\\bin\\zorvbasic.exe", "-b", "ka", "-c", "uses_library.bas"}, in_dir);
  EXPECT_EQ(compiled.exit_status, 0) << compiled.out;
  ProcessResult run = run_process({vboardtest::vboard_path(), "--run", dir.file("uses_library.bai")});
  EXPECT_EQ(run.out, "7\n");
  // The default palette, as the Linux build finds its own.
  dir.write("tiles.bmp", read_file(std::string(TILEDROP_SEEDS_DIR) + "/bmp3-24.bmp"));
  ProcessResult on_windows = wine.run({folder + "\\bin\\tiledrop.exe", "tiles.bmp", "-W3", "-H2"}, in_dir);
  ProcessResult on_linux = run_process({TILEDROP, "tiles.bmp", "-W3", "-H2"}, in_dir);
  ASSERT_EQ(on_linux.exit_status, 0) << on_linux.err;
  EXPECT_EQ(on_windows.exit_status, 0) << on_windows.err;
  EXPECT_EQ(lf_lines(on_windows.out), on_linux.out);
  ASSERT_EQ(wine.run({folder + "\\uninstall.exe", "/S", "_?=" + folder}).exit_status, 0);
  // Run in place (_?=), the uninstaller cannot remove itself; the kit is gone.
  for (const char* file : {"bin", "include", "examples", "README.md"}) EXPECT_FALSE(file_exists(kit + "/" + file)) << file;
}

}  // namespace
