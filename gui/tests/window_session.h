// Drives the real zorvbasicw on an X server of its own, as a user at that
// screen would: keys and clicks through xdotool, what the window shows through
// screenshots, window geometry, the settings file and the program's state
// report (SIGUSR1 to a program started with --state-report FILE).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "xdisplay.h"

namespace guitest {

// An Xvfb of 1280 x 1024 on a display number it picks itself.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the program reported about itself.
struct WindowState {
  std::map<std::string, std::string> fields;  // "port-item", "board-item", "status", ...
  std::vector<std::string> boxes;             // "Warning: Serial port not open", in order
  std::string colours;                        // one letter a character: k black, b blue
  std::string text;                           // the terminal window's text, UTF-8
  std::string field(const std::string& name) const;
};

// One run of zorvbasicw with its own home and configuration folders.
class WindowSession {
 public:
  WindowSession();
  ~WindowSession();

  // Settings as the program keeps them, before start().
  void write_settings(const std::string& text);
  std::map<std::string, std::string> read_settings() const;  // "port", "windows/main/x", ...
  std::string settings_path() const;

  // Starts the program and waits for its main window.
  void start();
  // Whether the program started and has not ended yet.
  bool running();
  WindowState state();
  // Asks for reports until `ready` holds for one (or the time-out passes, or
  // the program ends); returns the last.
  WindowState state_when(const std::function<bool(const WindowState&)>& ready,
                         int timeout_ms = testsupport::PATIENCE_MS);

  void key(const std::string& keys);     // xdotool key names, blank-separated
  void type(const std::string& text);
  void click(int x, int y);
  void focus_main_window();
  // Gives a window the keyboard, as a click on it would.
  void focus(const std::string& window);
  // Opens a menu of the bar with F10 and moves through it with the arrow keys.
  void menu_keys(const std::string& keys);
  // The id of a shown top-level window with exactly this name, "" when none
  // shows up in time or the program ends.
  std::string wait_for_window(const std::string& name, int timeout_ms = testsupport::PATIENCE_MS);
  bool window_shown(const std::string& name);
  Geometry geometry(const std::string& window);
  void move_main_window(int x, int y);
  const std::string& main_window() const { return main_window_; }
  // Where a toolbar picture lies on the screen: the n-th (0, 1) yellow patch of the frame.
  bool find_tool(int n, int& x, int& y);
  void save_screenshot(const std::string& window, const std::string& png_path);
  // The window manager's close request, as the close box sends it.
  void send_close_request();
  int wait_exit(int timeout_ms = testsupport::PATIENCE_MS);

  // Starts a window manager on the session's X server, before start(): the
  // window then gets decorations and is shown as on a desktop. False when
  // the manager did not take the screen.
  bool start_window_manager();
  // What the program wrote on standard error so far (it is kept in a file,
  // and shown in the test's log when the session ends).
  std::string error_output() const;
  // The geometry of each menu on show (the toolkit's popup windows).
  std::vector<Geometry> open_menus();

  const testsupport::TempDir& files() const { return home_; }
  int pid() const { return program_ ? program_->pid() : -1; }

 private:
  testsupport::ProcessResult xdotool(const std::vector<std::string>& args);
  std::vector<std::string> environment() const;

  testsupport::XServer x_;
  testsupport::TempDir home_;
  std::unique_ptr<testsupport::BackgroundProcess> program_;
  std::unique_ptr<testsupport::BackgroundProcess> window_manager_;
  std::string main_window_;
};

WindowState parse_state(const std::string& report);

using testsupport::eventually;

}  // namespace guitest
