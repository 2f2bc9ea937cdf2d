// Serial port over POSIX termios. The descriptor stays non-blocking after
// the open, so that a read or write waits in poll() for exactly as long as
// its caller asked; a Windows build uses serial_win32.cpp behind the same header.
#include "serial.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

struct SerialPort::Handle {
  int fd = -1;
};

namespace {

using Clock = std::chrono::steady_clock;

const char* const HUNG_UP = "the line hung up";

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

std::string user_name(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user ? user->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* owner = getgrgid(gid);
  return owner ? owner->gr_name : std::to_string(gid);
}

// "Permission denied" on a serial device mostly means the user is not in the
// group that owns it; joining that group helps only when the group may read
// and write the device and is not root's own. Otherwise the error says who
// owns the device and what does help.
std::string permission_hint(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return "";
  std::string group = group_name(info.st_gid);
  if ((info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && info.st_gid != 0) {
    return " (add your user to the group " + group + " that owns the device, "
           "e.g. 'sudo usermod -aG " + group + " $USER', then log in again)";
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return " (the device belongs to user " + user_name(info.st_uid) + ", group " + group + ", mode " + mode +
         ": a udev rule that gives it a group you are in, or running the program as a user of the right "
         "group, opens it)";
}

std::string fail_open(const std::string& path, const std::string& reason) {
  return "can't open serial port " + path + ": " + reason;
}

void set_modem_line(int fd, int line, bool high) {
  // Pseudo-terminals and some adapters have no modem lines and refuse this;
  // a board without DTR wiring simply is not reset.
  ioctl(fd, high ? TIOCMBIS : TIOCMBIC, &line);
}

int left_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the port to become ready for `events`: the events seen, 0 after
// the time-out (-1: no limit), -1 when poll itself failed.
int wait_for(int fd, short events, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    pollfd port = {fd, events, 0};
    int ready = poll(&port, 1, timeout_ms < 0 ? -1 : left_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    return ready == 0 ? 0 : port.revents;
  }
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

std::string serial_port_label(const std::string& port_name) {
  std::string device = serial_device_path(port_name);
  return device == port_name ? port_name : port_name + " (" + device + ")";
}

SerialPort::SerialPort() : handle_(new Handle) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::is_open() const { return handle_->fd >= 0; }

int SerialPort::fd() const { return handle_->fd; }

bool SerialPort::open(const std::string& port_name, int baud) {
  close();
  error_.clear();
  speed_t speed = termios_speed(baud);
  if (speed == B0) {
    error_ = "unsupported baud rate " + std::to_string(baud) +
             " (9600, 19200, 38400, 57600 and 115200 are possible)";
    return false;
  }
  std::string path = serial_device_path(port_name);
  // Non-blocking, so that a port waiting for carrier does not hang the open.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    error_ = fail_open(path, std::strerror(error) + (error == EACCES ? permission_hint(path) : std::string()));
    return false;
  }
  termios settings;
  if (tcgetattr(fd, &settings) != 0) {
    error_ = fail_open(path, "not a serial port");
    ::close(fd);
    return false;
  }
  // TIOCEXCL keeps other programs out, but not root; the lock covers that.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    error_ = fail_open(path, errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
    ::close(fd);
    return false;
  }
  handle_->fd = fd;
  apply_line_settings(settings, speed);
  // A port freshly opened holds nothing received before: stale bytes would
  // pass for a boot loader's answers.
  tcsetattr(fd, TCSAFLUSH, &settings);
  set_modem_line(fd, TIOCM_DTR, true);
  // Opening raises RTS as well, and RTS is to stay low.
  set_modem_line(fd, TIOCM_RTS, false);
  return true;
}

void SerialPort::close() {
  if (handle_->fd < 0) return;
  // The last bytes written (such as the PIC end byte) must leave before the close.
  drain();
  ioctl(handle_->fd, TIOCNXCL);
  ::close(handle_->fd);
  handle_->fd = -1;
}

long SerialPort::read(void* buffer, size_t count, int timeout_ms) {
  for (;;) {
    int events = wait_for(handle_->fd, POLLIN, timeout_ms);
    if (events == 0) return 0;
    if (events < 0) {
      error_ = std::strerror(errno);
      return -1;
    }
    // A hung-up line may still hold bytes received before; those come first.
    ssize_t got = ::read(handle_->fd, buffer, count);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && !(events & (POLLHUP | POLLERR))) return 0;
    // End of file or EIO is how a terminal device reports its line gone.
    error_ = got == 0 || errno == EIO || (events & POLLHUP) ? HUNG_UP : std::strerror(errno);
    return -1;
  }
}

long SerialPort::write_some(const void* bytes, size_t count) {
  for (;;) {
    ssize_t written = ::write(handle_->fd, bytes, count);
    if (written >= 0) return static_cast<long>(written);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    error_ = errno == EIO ? HUNG_UP : std::strerror(errno);
    return -1;
  }
}

bool SerialPort::wait_writable() {
  if (wait_for(handle_->fd, POLLOUT, -1) >= 0) return true;
  error_ = std::strerror(errno);
  return false;
}

void SerialPort::reset_pulse() {
  set_modem_line(handle_->fd, TIOCM_DTR, true);
  sleep_ms(100);
  set_modem_line(handle_->fd, TIOCM_DTR, false);
  sleep_ms(100);
}

void SerialPort::drain() { tcdrain(handle_->fd); }
