// The Windows programs under wine against the Linux ones: the same images,
// listings, line maps and tile text; downloads, the console terminal, kickport and the
// window through a COM port that the wine prefix maps to a vboard; the
// installer's kit working from the folder it was installed into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "process.h"
#include "version.h"
#include "vboard_driver.h"
#include "wine_prefix.h"
#include "xdisplay.h"

using testsupport::BackgroundProcess;
using testsupport::eventually;
using testsupport::file_exists;
using testsupport::lf_lines;
using testsupport::PATIENCE_MS;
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

// Whether the board has taken these bytes from the port.
bool took(const VBoard& board, const std::string& bytes) { return board.wire("in").find(bytes) != std::string::npos; }

// Whether the board has sent this text.
bool sent(const VBoard& board, const std::string& text) { return board.wire("out").find(text) != std::string::npos; }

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
  // Waits (generously) until the screen shows the text.
  bool wait_for(const std::string& text) const {
    return eventually([&] { return screen().find(text) != std::string::npos; }, PATIENCE_MS, 200);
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
  ASSERT_TRUE(console.wait_for("What is your name?")) << console.screen();
  console.keys({"Bob", "Enter"});
  EXPECT_TRUE(console.wait_for("Hello, Bob!")) << console.screen();
  EXPECT_NE(board.wire("in").find("Bob\r"), std::string::npos);
  // Letters outside ASCII leave in UTF-8 whatever the console's code page,
  // one beyond the 16-bit range (two console records) among them.
  const std::string letters = "\xc3\x96\xe6\xbc\xa2\xf0\x9f\x98\x80";  // Ö, 漢, 😀
  console.keys({"-l", letters});
  EXPECT_TRUE(eventually([&] { return took(board, letters); })) << "the board took: " << board.wire("in");
  console.keys({"F1"});
  EXPECT_TRUE(eventually([&] { return took(board, std::string("\0\x3b", 2)); }))
      << "the board never took F1's two codes; it took: " << board.wire("in");
  console.keys({"C-c"});
  EXPECT_TRUE(console.wait_for("status=0")) << console.screen();
}

std::string window_named(const std::string& name) {
  ProcessResult found = run_process({XDOTOOL, "search", "--sync", "--onlyvisible", "--name", "^" + name + "$"},
                                    RunOptions{"", "", {}, PATIENCE_MS});
  return found.exit_status == 0 ? found.out.substr(0, found.out.find('\n')) : "";
}

// An X server of the test's own, named in DISPLAY before the prefix starts
// (or wine has no window driver), and no longer once it has gone.
class WineDisplay {
 public:
  WineDisplay() { setenv("DISPLAY", x_.display().c_str(), 1); }
  ~WineDisplay() { unsetenv("DISPLAY"); }
  WineDisplay(const WineDisplay&) = delete;
  WineDisplay& operator=(const WineDisplay&) = delete;

 private:
  testsupport::XServer x_;
};

// Whether the board has sent the question since the port was opened again
// after the program first ran (each open resets the board).
bool asked_after_reopen(const VBoard& board, const std::string& question) {
  bool ran = false, reopened = false;
  std::string since;
  for (const auto& entry : board.trace()) {
    if (entry.kind == "run") ran = true;
    if (entry.kind == "open" && ran) {
      reopened = true;
      since.clear();
    }
    if (entry.kind == "out" && reopened) since += entry.bytes;
  }
  return since.find(question) != std::string::npos;
}

// An X client that holds text as the clipboard while it lives.
class Clipboard {
 public:
  explicit Clipboard(const std::string& text) {
    dir_.write("text", text);
    holder_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        "/bin/sh", "-c", std::string("exec ") + XCLIP + " -quiet -selection clipboard -i \"$0\" 2>&1",
        dir_.file("text")});
  }
  // Waits (generously) until xclip says it serves the text.
  bool held() { return holder_->wait_for_output("Waiting for selection requests"); }

 private:
  TempDir dir_;
  std::unique_ptr<BackgroundProcess> holder_;
};

// Pixels of the typed text's blue in a window's picture.
size_t input_coloured_pixels(const std::string& window) {
  ProcessResult shot = run_process({IMPORT, "-window", window, "-depth", "8", "rgb:-"});
  size_t count = 0;
  for (size_t at = 0; at + 2 < shot.out.size(); at += 3) {
    const unsigned char red = shot.out[at], green = shot.out[at + 1], blue = shot.out[at + 2];
    if (blue > 200 && red < 80 && green < 80) count++;
  }
  return count;
}

class WineWindow : public testing::TestWithParam<std::string> {};

// The windowed program opens the port its settings name and shows the board;
// Load takes a source from the Windows file dialog, in a folder whose name
// has blanks and letters outside every ANSI code page, compiles and downloads
// it; a line typed into the terminal goes to the board, in the input colour
// until Return sends it.
TEST_P(WineWindow, LoadsThroughTheFileDialogAndSendsTypedLines) {
  WineDisplay display;
  WinePrefix wine;
  VBoard board("ka");
  wine.map_port(5, board.device());
  ASSERT_EQ(wine.run({"reg", "add", "HKCU\\Software\\zorvbasic", "/v", "port", "/d", "COM5", "/f"}).exit_status, 0);
  TempDir dir;
  const std::string folder = dir.file(GetParam());
  std::filesystem::create_directory(folder);
  const std::string hello = read_file(std::string(EXAMPLES_DIR) + "/hello.bas");
  testsupport::TempDir reference;
  reference.write("hello.bas", hello);
  ASSERT_EQ(run_process({ZORVBASIC, "-b", "ka", "-c", reference.file("hello.bas")}).exit_status, 0);
  std::ofstream(folder + "/hello.bas", std::ios::binary) << hello;

  BackgroundProcess window({WINE, WIN_ZORVBASICW});
  // Opening the port resets the board: the window holds it.
  ASSERT_TRUE(board.wait_for("open"));
  const std::string main_window = window_named("zorvbasic");
  ASSERT_FALSE(main_window.empty());
  // The Load tool, the first of the toolbar.
  run_process({XDOTOOL, "mousemove", "--window", main_window, "20", "40", "click", "1"});
  ASSERT_FALSE(window_named("Select a file to load").empty());
  // The name goes in through the clipboard: letters beyond the keyboard's
  // are typed through keys remapped one by one, which a busy wine can miss.
  Clipboard file_name(windows_path(folder + "/hello.bas"));
  ASSERT_TRUE(file_name.held()) << "xclip never held the file name";
  run_process({XDOTOOL, "key", "ctrl+v"});
  run_process({XDOTOOL, "key", "Return"});
  // Downloaded: the board leaves its boot loader and runs the program.
  ASSERT_TRUE(board.wait_for("run")) << "the board never ran the loaded program";
  EXPECT_EQ(read_file(folder + "/hello.bai"), read_file(reference.file("hello.bai")));
  EXPECT_EQ(board.wire("in", "run").substr(0, 2), "\x50\x20");
  // The window opens the port again after the download, which resets the
  // board: what it is asked after that reset is what typing answers.
  ASSERT_TRUE(eventually([&] { return asked_after_reopen(board, "What is your name?"); }))
      << "the board never asked for a name after the window reopened the port";

  // Typed into the terminal area: blue until Return, then the board has it.
  run_process({XDOTOOL, "mousemove", "--window", main_window, "300", "180", "click", "1"});
  const size_t blue_before = input_coloured_pixels(main_window);
  run_process({XDOTOOL, "type", "--delay", "50", "Bob"});
  const auto blue_grew = [&] { return input_coloured_pixels(main_window) > blue_before + 10; };
  EXPECT_TRUE(eventually(blue_grew, PATIENCE_MS, 200)) << "the typed letters never showed in the input colour";
  EXPECT_EQ(board.wire("in", "").find("Bob"), std::string::npos) << "sent before Return";
  run_process({XDOTOOL, "key", "Return"});
  EXPECT_TRUE(eventually([&] { return sent(board, "Hello, Bob!"); }))
      << "the board never greeted Bob; it took: " << board.wire("in")
                                       << "\nand sent: " << board.wire("out");
  EXPECT_NE(board.wire("in").find("Bob\r"), std::string::npos) << board.wire("in");
  // Pasted from the clipboard (an X client holds it), then Return: the board
  // takes the pasted line as typed.
  ASSERT_TRUE(eventually([&] { return sent(board, "How old are you?"); })) << "the board never asked for an age";
  Clipboard age("42");
  ASSERT_TRUE(age.held()) << "xclip never held the age";
  run_process({XDOTOOL, "key", "ctrl+v"});
  run_process({XDOTOOL, "key", "Return"});
  EXPECT_TRUE(eventually([&] { return took(board, "42\r"); })) << "the board never took the age; it took: "
                                                             << board.wire("in");

  std::remove(SCREENSHOT_PATH);
  EXPECT_EQ(run_process({IMPORT, "-window", main_window, SCREENSHOT_PATH}).exit_status, 0);
  EXPECT_TRUE(file_exists(SCREENSHOT_PATH));
  run_process({XDOTOOL, "key", "--window", main_window, "alt+x"});
  EXPECT_EQ(window.wait(), 0) << "the window never ended after alt+x";
}

INSTANTIATE_TEST_SUITE_P(Folders, WineWindow,
                         testing::Values("my programs \xc3\xb6",
                                         // прог 漢字
                                         "\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3 \xe6\xbc\xa2\xe5\xad\x97"));

// zorvbasicw --help and --version before any window, as on Linux: on
// standard output when it leads somewhere, in the console the program was
// started from, and in a message box when there is neither.
TEST(WineWindowCommands, AnswerHelpAndVersionWithoutAWindow) {
  WineDisplay display;
  WinePrefix wine;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    ProcessResult on_linux = run_process({ZORVBASICW, option});
    ProcessResult on_windows = wine.run({WIN_ZORVBASICW, option});
    ASSERT_EQ(on_linux.exit_status, 0);
    EXPECT_EQ(on_windows.exit_status, 0);
    EXPECT_EQ(lf_lines(on_windows.out), on_linux.out);
  }
  {
    TmuxConsole console(std::string(WINE) + " " + WIN_ZORVBASICW + " --version");
    EXPECT_TRUE(console.wait_for("zorvbasicw " ZORV_VERSION "\nstatus=0")) << console.screen();
  }
  // Without standard output or a console: a message box of the program's
  // name, the help's taller than the version's; Return closes it.
  std::vector<int> heights;
  for (const char* option : {"--version", "--help"}) {
    SCOPED_TRACE(option);
    BackgroundProcess box({"/bin/sh", "-c", std::string("exec ") + WINE + " " + WIN_ZORVBASICW + " " + option +
                                                " </dev/null >&- 2>&-"});
    const std::string found = window_named("zorvbasicw");
    ASSERT_FALSE(found.empty()) << "no message box";
    ProcessResult geometry = run_process({XDOTOOL, "getwindowgeometry", "--shell", found});
    const size_t at = geometry.out.find("HEIGHT=");
    ASSERT_NE(at, std::string::npos) << geometry.out;
    heights.push_back(std::atoi(geometry.out.c_str() + at + 7));
    run_process({XDOTOOL, "windowfocus", "--sync", found});
    run_process({XDOTOOL, "key", "Return"});
    EXPECT_EQ(box.wait(), 0) << "the message box never ended after Return";
  }
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_GT(heights[1], heights[0] + 40);
}

// Installed silently into a folder, the kit finds its include files and its
// palette there from an unrelated working folder, also when the folder's name
// has a letter outside the system's ANSI code page (wine's is 1252, which
// lacks the Cyrillic letter).
TEST(WineInstaller, InstalledKitWorksFromItsFolder) {
  WinePrefix wine;
  const std::string installer = installer_path();
  ASSERT_FALSE(installer.empty()) << "no installer in " << windows_program("package");
  // The installer takes the folder unquoted, so it has no blank.
  const std::string folder = "C:\\Kit\xd0\xb6";
  ASSERT_EQ(wine.run({installer, "/S", "/D=" + folder}).exit_status, 0);
  const std::string kit = wine.path() + "/drive_c/Kit\xd0\xb6";
  for (const char* file : {"bin/zorvbasic.exe", "bin/zorvbasicw.exe", "bin/tiledrop.exe", "bin/kickport.exe",
                           "bin/zorvbasic-lsp.exe", "editors/vscode",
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
  for (const char* file : {"bin", "include", "examples", "editors", "README.md"}) EXPECT_FALSE(file_exists(kit + "/" + file)) << file;
}

// The language server on Windows: its standard input and output carry the
// protocol's CR LF headers unchanged, and a request is answered from the
// compile of the buffer it names.
TEST(WineLanguageServer, AnswersInWellFramedMessages) {
  WinePrefix wine;
  const auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string uri = "untitled:prog";
  RunOptions options;
  options.stdin_text =
      framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") +
      framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
             R"(","languageId":"zorvbasic","version":1,"text":"OPTION target = \"kvx\"\r\ncount = 1\r\n"}}})") +
      framed(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":")" + uri +
             R"("},"position":{"line":1,"character":2}}})") +
      framed(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})") + framed(R"({"jsonrpc":"2.0","method":"exit"})");
  ProcessResult served = wine.run({windows_program("lsp/zorvbasic-lsp.exe"), "--stdio"}, options);
  EXPECT_EQ(served.exit_status, 0) << served.err;
  // Every byte of the output belongs to a message whose length its header gives.
  std::vector<std::string> bodies;
  for (size_t at = 0; at < served.out.size();) {
    const size_t header_end = served.out.find("\r\n\r\n", at);
    ASSERT_NE(header_end, std::string::npos) << served.out.substr(at);
    const std::string header = served.out.substr(at, header_end - at);
    ASSERT_EQ(header.rfind("Content-Length: ", 0), 0u) << header;
    const size_t length = std::stoul(header.substr(16));
    bodies.push_back(served.out.substr(header_end + 4, length));
    at = header_end + 4 + length;
  }
  const auto answer = [&bodies](const std::string& id) {
    for (const std::string& body : bodies)
      if (body.find("\"id\":" + id + ",") != std::string::npos) return body;
    return std::string();
  };
  EXPECT_NE(answer("1").find("\"hoverProvider\":true"), std::string::npos) << served.out;
  EXPECT_NE(answer("2").find("count AS INTEGER"), std::string::npos) << served.out;
  EXPECT_NE(answer("3").find("\"result\":null"), std::string::npos) << served.out;
}

// -l: the ports of the system's serial device map, with their devices, and
// the COM names the map leaves out that open (wine maps its ports there only
// when the prefix starts); a name that leads nowhere is left out.
TEST(WinePorts, ListHasTheMapAndThePortsThatOpen) {
  WinePrefix wine;
  VBoard board("ka");
  wine.map_port(5, board.device());
  wine.map_port(7, "/nonexistent/serial-device");
  // The map is rebuilt whenever wine starts: the entry is added and read in
  // one session of it.
  ProcessResult listed = wine.run({"cmd", "/c", "reg add HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM /v \\Device\\KitTest9 "
                                   "/d COM9 /f >nul && " + windows_path(WIN_ZORVBASIC) + " -l"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  const std::string lines = "\n" + lf_lines(listed.out);
  const size_t com5 = lines.find("\nCOM5\n");
  const size_t com9 = lines.find("\nCOM9 -> \\Device\\KitTest9\n");
  EXPECT_NE(com5, std::string::npos) << lines;
  EXPECT_NE(com9, std::string::npos) << lines;
  EXPECT_LT(com5, com9) << "in number order: " << lines;
  EXPECT_EQ(lines.find("COM7"), std::string::npos) << lines;
}

// The uninstaller's copies in the prefix's temporary folders.
std::vector<std::string> uninstaller_copies(const WinePrefix& wine) {
  std::vector<std::string> copies;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator entry(wine.path() + "/drive_c/users", error), end;
       entry != end; entry.increment(error))
    if (entry->path().filename().string().rfind("~nsu", 0) == 0) copies.push_back(entry->path().string());
  return copies;
}

// Whether the registry key (and value) exists.
bool registry_has(const WinePrefix& wine, const std::string& key, const std::string& value = "") {
  std::vector<std::string> argv = {"reg", "query", key};
  if (!value.empty()) argv.insert(argv.end(), {"/v", value});
  return wine.run(argv).exit_status == 0;
}

std::string registry_value(const WinePrefix& wine, const std::string& key, const std::string& value) {
  return wine.run({"reg", "query", key, "/v", value}).out;
}

// Uninstalled the usual way (its copy in the temporary folder does the work
// after the program itself has ended): waits until the folder and the copy
// are gone.
void uninstall(const WinePrefix& wine, const std::string& folder, const std::string& linux_folder,
               const std::vector<std::string>& options) {
  std::vector<std::string> argv = {folder + "\\uninstall.exe", "/S"};
  argv.insert(argv.end(), options.begin(), options.end());
  ASSERT_EQ(wine.run(argv).exit_status, 0);
  eventually([&] { return !file_exists(linux_folder) && uninstaller_copies(wine).empty(); }, PATIENCE_MS, 250);
  EXPECT_FALSE(file_exists(linux_folder)) << "the kit's folder stayed";
  const std::vector<std::string> copies = uninstaller_copies(wine);
  EXPECT_TRUE(copies.empty()) << "left behind: " << copies.front();
}

// Two kits side by side, their folders given with blanks in the ways shells
// pass them: each has its own uninstall entry and Start menu folder, an
// install over one replaces it in place, a folder that is no full path is
// refused, and uninstalling leaves nothing behind but the user's settings,
// which go only when asked.
TEST(WineInstaller, KitsSideBySideInstallAndUninstallCleanly) {
  WinePrefix wine;
  const std::string installer = installer_path();
  ASSERT_FALSE(installer.empty()) << "no installer in " << windows_program("package");
  const std::string uninstall_root = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::string first = "C:\\Kit dir \xc3\xb6", second = "C:\\Kit \xd0\xb6 two";
  const std::string first_linux = wine.path() + "/drive_c/Kit dir \xc3\xb6";
  const std::string second_linux = wine.path() + "/drive_c/Kit \xd0\xb6 two";
  // One argument with blanks: wine quotes it whole, "/D=C:\Kit dir ö".
  ASSERT_EQ(wine.run({installer, "/S", "/D=" + first}).exit_status, 0);
  // Typed into cmd: unquoted, blanks and all.
  ASSERT_EQ(wine.run({"cmd", "/c", windows_path(installer) + " /S /D=" + second}).exit_status, 0);
  // The folder quoted after /D=, over the first kit.
  ASSERT_EQ(wine.run({installer, "/S", "/D=\"" + first + "\""}).exit_status, 0);
  EXPECT_EQ(wine.run({installer, "/S", "/D=relative folder"}).exit_status, 2);
  for (const std::string& folder : {first_linux, second_linux}) {
    EXPECT_TRUE(file_exists(folder + "/bin/zorvbasic.exe")) << folder;
    EXPECT_TRUE(file_exists(folder + "/uninstall.exe")) << folder;
  }
  EXPECT_NE(registry_value(wine, uninstall_root + "zorvbasic", "InstallLocation").find("Kit dir"), std::string::npos);
  EXPECT_NE(registry_value(wine, uninstall_root + "zorvbasic-2", "InstallLocation").find(" two"), std::string::npos);
  EXPECT_FALSE(registry_has(wine, uninstall_root + "zorvbasic-3")) << "an install made a third entry";
  const std::string start_menu = wine.path() + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/";
  EXPECT_TRUE(file_exists(start_menu + "zorvbasic/zorvbasicw.lnk"));
  EXPECT_TRUE(file_exists(start_menu + "zorvbasic 2/zorvbasicw.lnk"));
  ASSERT_EQ(wine.run({"reg", "add", "HKCU\\Software\\zorvbasic", "/v", "port", "/d", "COM5", "/f"}).exit_status, 0);

  uninstall(wine, first, first_linux, {});
  EXPECT_FALSE(registry_has(wine, uninstall_root + "zorvbasic"));
  EXPECT_TRUE(registry_has(wine, uninstall_root + "zorvbasic-2"));
  EXPECT_FALSE(file_exists(start_menu + "zorvbasic"));
  EXPECT_TRUE(file_exists(start_menu + "zorvbasic 2/zorvbasicw.lnk"));
  EXPECT_TRUE(file_exists(second_linux + "/bin/zorvbasic.exe"));
  EXPECT_TRUE(registry_has(wine, "HKCU\\Software\\zorvbasic", "port")) << "the settings went unasked";

  uninstall(wine, second, second_linux, {"/REMOVESETTINGS"});
  EXPECT_FALSE(registry_has(wine, uninstall_root + "zorvbasic-2"));
  EXPECT_FALSE(file_exists(start_menu + "zorvbasic 2"));
  EXPECT_FALSE(registry_has(wine, "HKCU\\Software\\zorvbasic"));
  EXPECT_FALSE(registry_has(wine, "HKLM\\Software\\zorvbasic"));
}

}  // namespace
