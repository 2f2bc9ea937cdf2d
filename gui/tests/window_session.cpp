/*
 * Runs the program in a scratch home on its own X server and lets a test act on it and observe it.
 * start() launches the process and stores the main window's id, so calls that use that id come
 * after it. Input goes out through xdotool, which does not wait for the program to act on it, so
 * results are polled with eventually(). Reports, settings and standard error all pass through
 * files in the scratch home.
 */
#include "window_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace guitest {
namespace {

using testsupport::BackgroundProcess;
using testsupport::RunOptions;

// Without a newline find() gives npos and substr() returns the whole text, so empty output stays
// empty.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// xdotool takes window names as regular expressions; quoted, "Other port..." becomes "Other
// port\.\.\." and its dots match only dots.
std::string regex_quote(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> list;
  for (std::string word; in >> word;) list.push_back(word);
  return list;
}

// The toolbar's pictures are the only pure yellow of the frame.
bool yellow(const testsupport::XServer::Shot& shot, int x, int y) {
  // Pixels lie row by row, three bytes each: in a shot 1280 wide, (2, 1) starts at byte (1280 + 2)
  // * 3 = 3846. The explicit length in the comparison is needed because the last byte of yellow is
  // zero.
  size_t at = (static_cast<size_t>(y) * shot.width + x) * 3;
  return shot.rgb.compare(at, 3, "\xff\xff\x00", 3) == 0;
}

}  // namespace

// A missing field and an empty one both give "".
std::string WindowState::field(const std::string& name) const {
  auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

WindowSession::WindowSession() {
  // No configuration folder, as on a fresh account: the program makes it.
  for (const char* folder : {"data", "cache", "runtime"})
    std::filesystem::create_directories(home_.file(folder));
  // The runtime folder is to be open to its owner alone, whatever mode the umask left it with.
  std::filesystem::permissions(home_.file("runtime"), std::filesystem::perms::owner_all);
}

// Standard error is read after the program has gone, so that its last lines are included; home_ is
// destroyed only after this body, so the file is still there.
WindowSession::~WindowSession() {
  program_.reset();  // the program goes before its X server
  window_manager_.reset();
  const std::string errors = error_output();
  if (!errors.empty()) std::cerr << "zorvbasicw's standard error:\n" << errors;
}

bool WindowSession::start_window_manager() {
  RunOptions options;
  options.env = environment();
  options.working_dir = home_.path();
  window_manager_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{OPENBOX_PATH}, options);
  // A window manager names its check window on the root window once it runs.
  RunOptions on_display;
  on_display.env = {"DISPLAY=" + x_.display()};
  return eventually([&] {
    return testsupport::run_process({XPROP_PATH, "-root", "_NET_SUPPORTING_WM_CHECK"}, on_display)
               .out.find("window id") != std::string::npos;
  });
}

std::string WindowSession::error_output() const {
  const std::string path = home_.file("stderr.txt");
  return testsupport::file_exists(path) ? testsupport::read_file(path) : std::string();
}

std::vector<Geometry> WindowSession::open_menus() {
  // The toolkit names its popup windows after the program, not the frame.
  std::vector<Geometry> menus;
  std::istringstream found(xdotool({"search", "--onlyvisible", "--name", "^zorvbasicw$"}).out);
  for (std::string window; std::getline(found, window);)
    if (!window.empty()) menus.push_back(geometry(window));
  return menus;
}

std::string WindowSession::settings_path() const { return home_.file("config/zorvbasic.conf"); }

// The temporary stream truncates the file and closes it at the end of the statement, so each call
// replaces all settings and they are written before start() runs.
void WindowSession::write_settings(const std::string& text) {
  std::filesystem::create_directories(home_.file("config"));
  std::ofstream(settings_path()) << text;
}

// Keys carry their group as a prefix: "x=5" below "[windows/main]" is stored as "windows/main/x",
// while a key above the first group has none. Only the first equals sign splits a line, and a
// repeated key keeps its last value.
std::map<std::string, std::string> WindowSession::read_settings() const {
  std::map<std::string, std::string> settings;
  std::istringstream in(testsupport::read_file(settings_path()));
  std::string group;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      group = line.substr(1, line.size() - 2) + "/";
      continue;
    }
    size_t equals = line.find('=');
    if (equals != std::string::npos)
      settings[group + line.substr(0, equals)] = line.substr(equals + 1);
  }
  return settings;
}

std::vector<std::string> WindowSession::environment() const {
  return {"DISPLAY=" + x_.display(),
          "HOME=" + home_.path(),
          "XDG_CONFIG_HOME=" + home_.file("config"),
          "XDG_DATA_HOME=" + home_.file("data"),
          "XDG_CACHE_HOME=" + home_.file("cache"),
          "XDG_RUNTIME_DIR=" + home_.file("runtime"),
          // The toolkit's own allocations are not ours to answer for.
          "ASAN_OPTIONS=detect_leaks=0",
          "GDK_BACKEND=x11",
          "NO_AT_BRIDGE=1",
          "GSETTINGS_BACKEND=memory",
          "DBUS_SESSION_BUS_ADDRESS=disabled:",
          "LC_ALL=C.UTF-8"};
}

// The paths reach the shell as $0, $1 and $2, so blanks in them need no quoting. exec puts the
// program in the shell's place, so pid() is the program's own and SIGUSR1 reaches it.
void WindowSession::start() {
  RunOptions options;
  options.env = environment();
  options.working_dir = home_.path();
  // Standard error goes to a file, for the tests of what the toolkit says.
  program_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" --state-report \"$2\" 2>>\"$1\"", ZORVBASICW_PATH,
                               home_.file("stderr.txt"), home_.file("state.txt")},
      options);
  main_window_ = wait_for_window("zorvbasic");
  if (main_window_.empty())
    throw std::runtime_error(running() ? "the main window did not show"
                                       : "the program ended before its main window showed");
}

bool WindowSession::running() { return program_ && program_->wait(0) < 0; }

// The old report is removed before the signal; otherwise the wait would end at once on the stale
// file. The new one is read as soon as it exists, so it has to appear under this name complete.
// Failure gives an empty state.
WindowState WindowSession::state() {
  const std::string path = home_.file("state.txt");
  unlink(path.c_str());
  if (!program_ || kill(program_->pid(), SIGUSR1) != 0) return WindowState();
  if (!eventually([&] { return testsupport::file_exists(path); }, testsupport::PATIENCE_MS, 2))
    return WindowState();
  return parse_state(testsupport::read_file(path));
}

// Each report replaces `last`, even one that failed, so the result can be an empty state once the
// program has ended. Callers check the result themselves, as a time-out is not signalled.
WindowState WindowSession::state_when(const std::function<bool(const WindowState&)>& ready,
                                      int timeout_ms) {
  WindowState last;
  // A program that has ended reports nothing more.
  eventually([&] { return ready(last = state()) || !running(); }, timeout_ms);
  return last;
}

testsupport::ProcessResult WindowSession::xdotool(const std::vector<std::string>& args) {
  return x_.xdotool(args);
}

void WindowSession::key(const std::string& keys) {
  std::vector<std::string> args = {"key", "--delay", "60"};
  for (const std::string& name : words(keys)) args.push_back(name);
  xdotool(args);
}

void WindowSession::type(const std::string& text) { xdotool({"type", "--delay", "30", text}); }

void WindowSession::click(int x, int y) {
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void WindowSession::focus_main_window() { focus(main_window_); }

void WindowSession::focus(const std::string& window) {
  xdotool({"windowfocus", "--sync", window});
}

// Counting starts from the menu F10 opens, the first: "Right Right Down Down Return" goes from
// File to Board and picks Zorvandel PIC there.
void WindowSession::menu_keys(const std::string& keys) {
  focus_main_window();
  key("F10");
  // The arrows go to the open menu: the first must show before they leave.
  if (!eventually([&] { return !open_menus().empty(); }))
    throw std::runtime_error("F10 opened no menu");
  std::vector<std::string> args = {"key", "--delay", "250"};
  for (const std::string& name : words(keys)) args.push_back(name);
  xdotool(args);
}

// Looks once without waiting, so a test for a window's disappearance has to poll it.
bool WindowSession::window_shown(const std::string& name) {
  auto found = xdotool({"search", "--onlyvisible", "--name", "^" + regex_quote(name) + "$"});
  return !first_line(found.out).empty();
}

std::string WindowSession::wait_for_window(const std::string& name, int timeout_ms) {
  std::string id;
  eventually(
      [&] {
        id = first_line(
            xdotool({"search", "--onlyvisible", "--name", "^" + regex_quote(name) + "$"}).out);
        // The program's windows go with it.
        return !id.empty() || !running();
      },
      timeout_ms);
  return id;
}

// Output without the expected lines, as when the window is unknown, leaves the values at 0.
Geometry WindowSession::geometry(const std::string& window) {
  Geometry geometry;
  std::istringstream in(xdotool({"getwindowgeometry", "--shell", window}).out);
  for (std::string line; std::getline(in, line);) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    int value = std::stoi(line.substr(equals + 1));
    if (name == "X") geometry.x = value;
    if (name == "Y") geometry.y = value;
    if (name == "WIDTH") geometry.width = value;
    if (name == "HEIGHT") geometry.height = value;
  }
  return geometry;
}

void WindowSession::move_main_window(int x, int y) {
  xdotool({"windowmove", "--sync", main_window_, std::to_string(x), std::to_string(y)});
}

// Counts patches from left to right by scanning column by column. With the last yellow column at
// 40, yellow at 43 still belongs to the patch and at 44 starts the next. On false, x and y are
// left as they were.
bool WindowSession::find_tool(int n, int& x, int& y) {
  const testsupport::XServer::Shot screen = x_.screenshot("root");
  if (screen.rgb.empty()) return false;
  // The frame may reach past the screen, so the scan is clamped to the screenshot to keep pixel
  // offsets inside it.
  Geometry frame = geometry(main_window_);
  // The toolbar lies in the top of the frame; its two pictures are the only yellow there.
  int left = std::max(frame.x, 0), top = std::max(frame.y, 0);
  int right = std::min(frame.x + frame.width, screen.width);
  int bottom = std::min(frame.y + std::min(frame.height, 150), screen.height);
  // Patches are runs of columns holding yellow; a gap of a few columns ends one.
  int patch = -1, last_column = -10;
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int column = left; column < right; ++column) {
    for (int row = top; row < bottom; ++row) {
      if (!yellow(screen, column, row)) continue;
      if (column > last_column + 3) {
        // This leaves only the row loop, but last_column stays put, so later yellow columns end up
        // here too and the bounds of patch n remain fixed.
        if (patch == n) break;
        ++patch;
        min_x = max_x = column;
        min_y = max_y = row;
      }
      last_column = column;
      max_x = column;
      min_y = std::min(min_y, row);
      max_y = std::max(max_y, row);
    }
  }
  // patch starts at -1, so with no yellow at all even n = 0 fails here.
  if (patch < n) return false;
  x = (min_x + max_x) / 2;
  y = (min_y + max_y) / 2;
  return true;
}

void WindowSession::save_screenshot(const std::string& window, const std::string& png_path) {
  RunOptions options;
  options.env = {"DISPLAY=" + x_.display()};
  testsupport::run_process({IMPORT_PATH, "-window", window, png_path}, options);
}

void WindowSession::send_close_request() { x_.send_close_request(main_window_); }

// Needs an earlier start(), as program_ is null until then.
int WindowSession::wait_exit(int timeout_ms) { return program_->wait(timeout_ms); }

// Everything after the "text:" line is taken as it is, so terminal text with newlines or colons is
// not mistaken for fields. Without that line the whole report is read as fields and the text stays
// empty.
WindowState parse_state(const std::string& report) {
  WindowState state;
  size_t text_at = report.find("\ntext:\n");
  std::istringstream in(report.substr(0, text_at));
  for (std::string line; std::getline(in, line);) {
    // The first ": " splits the line, so "port-status: COM70: closed, retrying" keeps "COM70:
    // closed, retrying" as its value.
    size_t colon = line.find(": ");
    std::string name = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (name == "box")
      state.boxes.push_back(value);
    else if (name == "colours")
      state.colours = value;
    else
      state.fields[name] = value;
  }
  if (text_at != std::string::npos) state.text = report.substr(text_at + 7);
  return state;
}

}  // namespace guitest
