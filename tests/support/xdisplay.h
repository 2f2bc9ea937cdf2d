// Test support for programs with windows: an X server of the test's own
// (Xvfb), xdotool to find and drive windows, screenshots, and the window
// manager's close request (Xvfb has no window manager to send it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace testsupport {

class XServer {
 public:
  XServer();  // starts Xvfb on a free display, 1280 by 1024
  const std::string& display() const { return display_; }

  ProcessResult xdotool(const std::vector<std::string>& args) const;
  // The id of a shown top-level window whose name matches the regular
  // expression, "" when none shows up in time.
  std::string wait_for_window(const std::string& name_pattern, int timeout_ms = PATIENCE_MS) const;
  // What the window shows, as RGB bytes row by row (empty when it could not be taken).
  struct Shot {
    int width = 0, height = 0;
    std::string rgb;
  };
  Shot screenshot(const std::string& window) const;
  // The close request a window manager sends when the close box is clicked.
  void send_close_request(const std::string& window) const;

 private:
  std::unique_ptr<BackgroundProcess> process_;
  std::string display_;
};

// A binary PPM (P6), as ImageMagick writes it.
bool parse_ppm(const std::string& data, XServer::Shot& shot);

}  // namespace testsupport
