// Console terminal on POSIX: the keyboard in raw mode, the board's bytes shown
// as they come. It waits in poll() on the port and the keyboard together, so
// an idle terminal costs no processor time.
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial.h"

namespace {

// Kept for the signal handlers, which restore the keyboard on every way out.
termios saved_keyboard;
termios raw_keyboard;
volatile sig_atomic_t keyboard_is_raw = 0;

void restore_keyboard() {
  if (keyboard_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_keyboard);
}

// No echo and no line editing, and Enter arrives as 0x0D; the interrupt key
// still raises SIGINT, so the user can always leave.
void make_keyboard_raw() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_keyboard) != 0) return;
  raw_keyboard = saved_keyboard;
  raw_keyboard.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | IXOFF);
  raw_keyboard.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw_keyboard.c_lflag |= ISIG;
  raw_keyboard.c_cc[VMIN] = 1;
  raw_keyboard.c_cc[VTIME] = 0;
  keyboard_is_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_keyboard);
}

volatile sig_atomic_t interrupt_exit_status = 0;

void on_interrupt(int) {
  restore_keyboard();
  _exit(interrupt_exit_status);
}

void on_termination(int signal_number) {
  restore_keyboard();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// A suspended terminal hands the shell a sane keyboard, and takes raw mode back on return.
void on_suspend(int) {
  int saved_errno = errno;
  restore_keyboard();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  signal(SIGTSTP, on_suspend);
  if (keyboard_is_raw) tcsetattr(STDIN_FILENO, TCSANOW, &raw_keyboard);
  errno = saved_errno;
}

void install_handlers() {
  signal(SIGINT, on_interrupt);
  // SIGPIPE too: `zorvbasic -t | head` must not leave the keyboard raw.
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(signal_number, on_termination);
  signal(SIGTSTP, on_suspend);
  std::atexit(restore_keyboard);
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

// Shows the bytes already waiting, unchanged, in one write (a bounded run, so
// a board that never stops still gets shown). False when the port has gone:
// hung up with nothing left to read.
bool show_board_bytes(short port_events) {
  std::string received;
  for (int byte; received.size() < 4096 && (byte = serial_read_byte(0)) >= 0;)
    received += static_cast<char>(byte);
  write_all(STDOUT_FILENO, received);
  return !received.empty() || !(port_events & (POLLHUP | POLLERR | POLLNVAL));
}

// Sends one key byte. False at the end of a non-terminal standard input.
bool send_key(bool keyboard_is_terminal) {
  unsigned char key;
  ssize_t got = read(STDIN_FILENO, &key, 1);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  // Piped input ends its lines with a line feed; the board expects Enter.
  if (!keyboard_is_terminal && key == '\n') key = '\r';
  serial_write(&key, 1);
  return true;
}

}  // namespace

void run_console_terminal(const char* port_name, int interrupt_status) {
  interrupt_exit_status = interrupt_status;
  if (!serial_open(port_name, 57600)) {
    std::fprintf(stderr, "error: can't open serial port: %s\n", port_name);
    std::fprintf(stderr, "%s\n", serial_last_error().c_str());
    std::exit(1);
  }
  bool keyboard_is_terminal = isatty(STDIN_FILENO);
  install_handlers();
  make_keyboard_raw();
  bool keyboard_open = true;
  for (;;) {
    pollfd waiting[2] = {{serial_poll_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(waiting, keyboard_open ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Received bytes come first: keys are read only when the board is quiet.
    if (waiting[0].revents) {
      if (!show_board_bytes(waiting[0].revents)) break;
      continue;
    }
    if (keyboard_open && waiting[1].revents) keyboard_open = send_key(keyboard_is_terminal);
  }
  restore_keyboard();
  std::string device = serial_device_path(port_name);
  std::fprintf(stderr, "\nerror: serial port %s is gone%s\n", port_name,
               device == port_name ? "" : (" (" + device + ")").c_str());
  std::exit(1);
}
