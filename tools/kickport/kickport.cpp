// kickport: resets a board by pulsing the DTR line of its serial port, without
// sending a byte. It opens the port itself and shares no code with the kit.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "version.h"

namespace {

// The kit's one rule for port names, kept here as a copy so that this small
// tool needs nothing of the board-link library: a name with "/" is a device
// path, "COMn" is /dev/ttyS(n-1), any other name lies under /dev.
std::string device_path(const std::string& port_name) {
  if (port_name.find('/') != std::string::npos) return port_name;
  std::string number = port_name.size() > 3 ? port_name.substr(3) : "";
  bool com_number = port_name.compare(0, 3, "COM") == 0 && !number.empty() && number.size() <= 9 &&
                    number.find_first_not_of("0123456789") == std::string::npos;
  if (com_number && std::stoi(number) >= 1) return "/dev/ttyS" + std::to_string(std::stoi(number) - 1);
  return "/dev/" + port_name;
}

// Exclusive use, as a download holds the port: a port that another program
// holds is refused rather than pulsed under its feet. A path that is no
// terminal has no DTR line, so "success" there would reset nothing.
int open_exclusive(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  ioctl(fd, TIOCEXCL);
  return fd;
}

void set_dtr(int fd, bool high) {
  int line = TIOCM_DTR;
  // Pseudo-terminals have no modem lines and refuse this; the pulse is
  // best effort, as a port without DTR wiring would be too.
  ioctl(fd, high ? TIOCMBIS : TIOCMBIC, &line);
}

void pause_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const char* const HELP_TEXT =
    "usage: kickport <port>\n"
    "\n"
    "Resets the board on <port> by pulsing its DTR line (low for 20 ms, then\n"
    "high for 20 ms) without sending a byte. <port> is the number after COM\n"
    "(3 for COM3, /dev/ttyS2 on Linux) or a device path such as /dev/ttyUSB0.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(HELP_TEXT, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("kickport %s\n", ZORV_VERSION);
    return 0;
  }
  if (argc != 2) {
    std::fputs("usage: kickport <port>\n", stderr);
    return 1;
  }
  std::string argument = argv[1];
  bool is_path = argument.find('/') != std::string::npos;
  std::string port_name = is_path ? argument : "COM" + argument;
  int fd = open_exclusive(device_path(port_name));
  if (fd < 0) {
    std::fprintf(stderr, "can't open %s\n", port_name.c_str());
    return 1;
  }
  // DTR is a modem line here, not one of the line settings, so enabling it
  // is raising it; baud rate, framing and flow control stay as they were.
  set_dtr(fd, true);
  set_dtr(fd, false);
  pause_ms(20);
  set_dtr(fd, true);
  pause_ms(20);
  ioctl(fd, TIOCNXCL);
  close(fd);
  return 0;
}
