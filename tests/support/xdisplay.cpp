#include "xdisplay.h"

#include <X11/Xlib.h>

#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Whether a client can open the display and talk to the server.
bool takes_clients(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace

XServer::XServer() {
  // -displayfd picks a free display and names it on standard output.
  // -noreset: by default the server starts over whenever its last client
  // leaves, and a program that connects in that moment (the window under
  // test, just after a probe from xdotool) is turned away.
  process_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
      XVFB_PATH, "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
  if (!process_->wait_for_output("\n")) throw std::runtime_error("Xvfb never named its display");
  const std::string& out = process_->output();
  display_ = ":" + out.substr(0, out.find('\n'));
  if (!eventually([&] { return takes_clients(display_); }))
    throw std::runtime_error("Xvfb on " + display_ + " never took a client");
}

ProcessResult XServer::xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {XDOTOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.env = {"DISPLAY=" + display_};
  return run_process(argv, options);
}

std::string XServer::wait_for_window(const std::string& name_pattern, int timeout_ms) const {
  std::string found;
  eventually([&] { return !(found = xdotool({"search", "--onlyvisible", "--name", name_pattern}).out).empty(); },
             timeout_ms, 100);
  return found.substr(0, found.find('\n'));
}

XServer::Shot XServer::screenshot(const std::string& window) const {
  RunOptions options;
  options.env = {"DISPLAY=" + display_};
  Shot shot;
  parse_ppm(run_process({IMPORT_PATH, "-window", window, "-depth", "8", "ppm:-"}, options).out, shot);
  return shot;
}

void XServer::send_close_request(const std::string& window) const {
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) throw std::runtime_error("cannot reach the X server");
  const Window id = std::stoul(window);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, id, False, NoEventMask, &event);
  XCloseDisplay(display);
}

bool parse_ppm(const std::string& data, XServer::Shot& shot) {
  std::istringstream in(data);
  std::string magic;
  int max_value = 0;
  in >> magic >> shot.width >> shot.height >> max_value;
  if (magic != "P6" || max_value != 255) return false;
  in.get();
  shot.rgb = data.substr(static_cast<size_t>(in.tellg()));
  return shot.rgb.size() >= static_cast<size_t>(shot.width) * shot.height * 3;
}

}  // namespace testsupport
