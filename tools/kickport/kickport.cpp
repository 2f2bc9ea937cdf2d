// kickport: resets a board by pulsing the DTR line of its serial port, without
// sending a byte. It opens the port itself and shares no code with the kit.
// The port calls differ between Windows and POSIX; the pulse is the same.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "standard_streams.h"
#include "version.h"

namespace {

#ifdef _WIN32
using PortHandle = HANDLE;
const PortHandle NO_PORT = INVALID_HANDLE_VALUE;

// The argument is the text after "COM".
std::string port_name_for(const std::string& argument) { return "COM" + argument; }

// Exclusive use, as an existing device, through the device namespace (so
// that ports above COM9 work). DTR control is enabled in the line settings,
// which raises it; baud rate, framing and flow control stay as they were.
PortHandle open_port(const std::string& port_name) {
  std::string path = "\\\\.\\" + port_name;
  HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return NO_PORT;
  DCB settings = {};
  settings.DCBlength = sizeof settings;
  GetCommState(port, &settings);
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  SetCommState(port, &settings);
  return port;
}

void set_dtr(PortHandle port, bool high) { EscapeCommFunction(port, high ? SETDTR : CLRDTR); }

void close_port(PortHandle port) { CloseHandle(port); }
#else
using PortHandle = int;
const PortHandle NO_PORT = -1;

// A device path stands for itself; anything else is the text after "COM".
std::string port_name_for(const std::string& argument) {
  return argument.find('/') != std::string::npos ? argument : "COM" + argument;
}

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

void set_dtr(PortHandle fd, bool high) {
  int line = TIOCM_DTR;
  // Pseudo-terminals have no modem lines and refuse this; the pulse is
  // best effort, as a port without DTR wiring would be too.
  ioctl(fd, high ? TIOCMBIS : TIOCMBIC, &line);
}

// Exclusive use, as a download holds the port: a port that another program
// holds is refused rather than pulsed under its feet. A path that is no
// terminal has no DTR line, so "success" there would reset nothing. DTR is a
// modem line here, not one of the line settings, so enabling it is raising it.
PortHandle open_port(const std::string& port_name) {
  int fd = open(device_path(port_name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return NO_PORT;
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return NO_PORT;
  }
  ioctl(fd, TIOCEXCL);
  set_dtr(fd, true);
  return fd;
}

void close_port(PortHandle fd) {
  ioctl(fd, TIOCNXCL);
  close(fd);
}
#endif

void pause_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const char* const HELP_TEXT =
    "usage: kickport <port>\n"
    "\n"
    "Resets the board on <port> by pulsing its DTR line (low for 20 ms, then\n"
    "high for 20 ms) without sending a byte. <port> is the number after COM\n"
    "(3 for COM3, /dev/ttyS2 on Linux) or a device path such as /dev/ttyUSB0.\n";

int run(int argc, char** argv) {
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
  std::string port_name = port_name_for(argv[1]);
  PortHandle port = open_port(port_name);
  if (port == NO_PORT) {
    std::fprintf(stderr, "can't open %s\n", port_name.c_str());
    return 1;
  }
  set_dtr(port, false);
  pause_ms(20);
  set_dtr(port, true);
  pause_ms(20);
  close_port(port);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  return checked_exit_status(run(argc, argv), "kickport: ");
}
