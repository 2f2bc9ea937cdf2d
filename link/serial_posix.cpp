// Serial layer over POSIX termios. The port is held in this file's state only;
// a Windows build uses serial_win32.cpp behind the same header instead.
#include "serial.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

int port_fd = -1;
std::string last_error;

bool is_number(const std::string& text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

speed_t termios_speed(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

// "Permission denied" on a serial device nearly always means the user is not
// in the group that owns it, so the error says which group that is.
std::string permission_hint(const std::string& path) {
  struct stat info;
  std::string group_name = "dialout";
  if (stat(path.c_str(), &info) == 0) {
    if (const group* owner = getgrgid(info.st_gid)) group_name = owner->gr_name;
  }
  return " (add your user to the group " + group_name + " that owns the device, "
         "e.g. 'sudo usermod -aG " + group_name + " $USER', then log in again)";
}

void fail_open(const std::string& path, const std::string& reason) {
  last_error = "can't open serial port " + path + ": " + reason;
}

void set_modem_line(int line, bool high) {
  // Pseudo-terminals and some adapters have no modem lines and refuse this;
  // a board without DTR wiring simply is not reset.
  ioctl(port_fd, high ? TIOCMBIS : TIOCMBIC, &line);
}

// Raw 8N1: no flow control of any kind and no translation of any byte, so
// the boot loaders' binary protocols pass through untouched.
void apply_line_settings(termios& settings, speed_t speed) {
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                        IXANY | INPCK);
  settings.c_iflag |= IGNPAR;
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, speed);
  cfsetospeed(&settings, speed);
}

void sleep_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

std::string serial_device_path(const std::string& port_name) {
  if (port_name.find('/') != std::string::npos) return port_name;
  std::string number = port_name.compare(0, 3, "COM") == 0 ? port_name.substr(3) : port_name;
  if (is_number(number) && std::stoi(number) >= 1) return "/dev/ttyS" + std::to_string(std::stoi(number) - 1);
  return "/dev/" + port_name;
}

const std::string& serial_last_error() { return last_error; }

int serial_open(const char* port_name, int baud) {
  last_error.clear();
  speed_t speed = termios_speed(baud);
  if (speed == B0) {
    last_error = "unsupported baud rate " + std::to_string(baud) +
                 " (9600, 19200, 38400, 57600 and 115200 are possible)";
    return 0;
  }
  std::string path = serial_device_path(port_name);
  // Non-blocking, so that a port waiting for carrier does not hang the open.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    fail_open(path, std::strerror(error) + (error == EACCES ? permission_hint(path) : std::string()));
    return 0;
  }
  termios settings;
  if (tcgetattr(fd, &settings) != 0) {
    fail_open(path, "not a serial port");
    close(fd);
    return 0;
  }
  // TIOCEXCL keeps other programs out, but not root; the lock covers that.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    fail_open(path, errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
    close(fd);
    return 0;
  }
  port_fd = fd;
  apply_line_settings(settings, speed);
  // A port freshly opened holds nothing received before: stale bytes would
  // pass for a boot loader's answers.
  tcsetattr(fd, TCSAFLUSH, &settings);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  set_modem_line(TIOCM_DTR, true);
  // Opening raises RTS as well, and RTS is to stay low.
  set_modem_line(TIOCM_RTS, false);
  return 1;
}

void serial_close() {
  if (port_fd < 0) return;
  // The last bytes written (such as the PIC end byte) must leave before the close.
  tcdrain(port_fd);
  ioctl(port_fd, TIOCNXCL);
  close(port_fd);
  port_fd = -1;
}

int serial_write(const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  size_t left = count;
  while (left > 0) {
    ssize_t written = write(port_fd, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    next += written;
    left -= static_cast<size_t>(written);
  }
  return 1;
}

int serial_read_byte(int timeout_seconds) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd port = {port_fd, POLLIN, 0};
    int ready = poll(&port, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(port.revents & POLLIN)) return -1;
    unsigned char byte;
    ssize_t got = read(port_fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? byte : -1;
  }
}

void serial_reset_pulse() {
  set_modem_line(TIOCM_DTR, true);
  sleep_ms(100);
  set_modem_line(TIOCM_DTR, false);
  sleep_ms(100);
}

int serial_poll_fd() { return port_fd; }
