// Console terminal, the part both platforms share: the port, and the lines
// the terminal itself writes on standard error.
#include "terminal.h"

#include <cstdio>

#include "serial.h"

namespace {

const int TERMINAL_BAUD = 57600;

}  // namespace

int run_console_terminal(const std::string& port_name, int interrupt_status) {
  SerialPort port;
  if (!port.open(port_name, TERMINAL_BAUD)) {
    std::fprintf(stderr, "error: can't open serial port: %s\n", port_name.c_str());
    std::fprintf(stderr, "%s\n", port.error().c_str());
    return 1;
  }
  std::string label = serial_port_label(port_name);
  // Piped input gets none of the terminal's own lines.
  bool interactive = keyboard_is_terminal();
  if (interactive)
    std::fprintf(stderr, "terminal on %s at %d baud; Ctrl+C leaves\n", label.c_str(), TERMINAL_BAUD);
  bool line_open = false;
  if (!run_terminal_rounds(port, interactive, line_open)) {
    std::fprintf(stderr, "\nerror: serial port %s is gone\n", label.c_str());
    return 1;
  }
  if (interactive) {
    // The shell's prompt starts on a line of its own.
    if (line_open) std::fputc('\n', stderr);
    std::fprintf(stderr, "terminal on %s closed\n", label.c_str());
  }
  return interrupt_status;
}
