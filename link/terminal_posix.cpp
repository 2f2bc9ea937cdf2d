// Console terminal on POSIX: the keyboard in raw mode, the board's bytes shown
// as they come. Each round waits in one poll() on the port and the keyboard
// together, so an idle terminal costs no processor time; it shows whatever
// the port holds, then queues the waiting keys, which go out as the port
// takes them, so a board that never stops talking still gets every key at
// once. After a small piece from the port, the round lets the next pieces
// gather for a moment, but that pause is a wait on the keyboard: a key ends it.
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial.h"

namespace {

// Bytes taken from the port per round, and keys held back at most while the
// port is not taking them (piped input waits in its pipe beyond that).
const size_t READ_CHUNK = 4096;
const size_t KEY_QUEUE_LIMIT = 4096;
const timespec GATHER_PAUSE = {0, 1000000};
// What goes to the screen in one write: a screen that is full takes a piece
// this size soon, so keys typed meanwhile wait no longer than that.
const size_t SCREEN_PIECE = 1024;

// Kept for the signal handlers, which restore the keyboard on every way out.
termios saved_keyboard;
termios raw_keyboard;
volatile sig_atomic_t keyboard_is_raw = 0;
volatile sig_atomic_t interrupted = 0;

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

// The keyboard as it was, on every way out of the terminal.
struct RawKeyboard {
  RawKeyboard() { make_keyboard_raw(); }
  ~RawKeyboard() {
    restore_keyboard();
    keyboard_is_raw = 0;
  }
};

void on_interrupt(int) { interrupted = 1; }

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
  // Not restarted: the interrupt ends a wait or a write to the console at once.
  struct sigaction interrupt = {};
  interrupt.sa_handler = on_interrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
  // SIGPIPE too: `zorvbasic -t | head` must not leave the keyboard raw.
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(signal_number, on_termination);
  signal(SIGTSTP, on_suspend);
  std::atexit(restore_keyboard);
}

// Waits for the port or the keyboard, at most `limit` when given. The interrupt
// can only arrive during the wait itself, so that a key press between the test
// and the wait is not lost.
int wait_for_round(pollfd* waiting, nfds_t count, const timespec* limit = nullptr) {
  sigset_t interrupt_only, outside;
  sigemptyset(&interrupt_only);
  sigaddset(&interrupt_only, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt_only, &outside);
  int ready = interrupted ? -1 : ppoll(waiting, count, limit, &outside);
  int saved_errno = errno;
  sigprocmask(SIG_SETMASK, &outside, nullptr);
  errno = interrupted ? EINTR : saved_errno;
  return ready;
}

class ConsoleTerminal {
 public:
  ConsoleTerminal(SerialPort& port, bool keyboard_is_terminal)
      : port_(port), keyboard_is_terminal_(keyboard_is_terminal) {}

  // Runs until the interrupt (true) or until the port is gone (false).
  bool run() {
    for (;;) {
      pollfd waiting[2] = {{port_.fd(), static_cast<short>(POLLIN | (keys_.empty() ? 0 : POLLOUT)), 0},
                           {STDIN_FILENO, POLLIN, 0}};
      bool watch_keyboard = keyboard_open_ && keys_.size() < KEY_QUEUE_LIMIT;
      int ready = wait_for_round(waiting, watch_keyboard ? 2 : 1);
      if (interrupted) return true;
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Keys first: showing the board's bytes may wait on the screen.
      if (!pass_keys(watch_keyboard && waiting[1].revents)) return false;
      bool small_piece = false;
      if ((waiting[0].revents & ~POLLOUT) && !show_board_bytes(small_piece)) return false;
      if (!small_piece) continue;
      // A board talking fast sends in small pieces; a moment's pause lets the
      // next ones gather, so that each round carries many bytes, not a few.
      // The pause waits on the keyboard, so a key typed meanwhile ends it.
      pollfd keyboard = {watch_keyboard ? STDIN_FILENO : -1, POLLIN, 0};
      if (wait_for_round(&keyboard, 1, &GATHER_PAUSE) < 0 && interrupted) return true;
      if (!pass_keys(watch_keyboard && keyboard.revents)) return false;
    }
  }

  // The board's last line has no line end yet.
  bool line_open() const { return line_open_; }

 private:
  // Shows what the port holds, unchanged, in one write; `small_piece` when
  // it was less than half a chunk. False when the port is gone.
  bool show_board_bytes(bool& small_piece) {
    char received[READ_CHUNK];
    long got = port_.read(received, sizeof received, 0);
    if (got < 0) return false;
    if (got == 0) return true;
    if (!show(received, static_cast<size_t>(got))) return false;
    line_open_ = received[got - 1] != '\n';
    small_piece = static_cast<size_t>(got) < sizeof received / 2;
    return true;
  }

  // Queues the keys waiting at the keyboard; the end of a non-terminal
  // standard input closes the keyboard.
  void take_keys() {
    char keys[256];
    ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
    if (got < 0) {
      if (errno != EINTR && errno != EAGAIN) keyboard_open_ = false;
      return;
    }
    if (got == 0) keyboard_open_ = false;
    for (ssize_t k = 0; k < got; k++) {
      // Piped input ends its lines with a line feed; the board expects Enter.
      keys_ += !keyboard_is_terminal_ && keys[k] == '\n' ? '\r' : keys[k];
    }
  }

  // Writes the board's bytes to the screen in pieces the screen takes at once,
  // passing on keys typed meanwhile: a screen slower than the board holds up
  // the board's bytes, not the keys. False when the port is gone.
  bool show(const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count && !interrupted) {
      const bool watch_keyboard = keyboard_open_ && keys_.size() < KEY_QUEUE_LIMIT;
      pollfd waiting[2] = {{STDOUT_FILENO, POLLOUT, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (wait_for_round(waiting, watch_keyboard ? 2 : 1) < 0) {
        if (errno == EINTR) continue;
        return true;
      }
      if (!pass_keys(watch_keyboard && waiting[1].revents)) return false;
      if (!waiting[0].revents) continue;
      if (waiting[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
      const ssize_t written = write(STDOUT_FILENO, bytes + done, std::min(count - done, SCREEN_PIECE));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return true;
      done += static_cast<size_t>(written);
    }
    return true;
  }

  // Takes the waiting keys when `keys_waiting`, and sends what the port takes
  // of the queue. False when the port is gone.
  bool pass_keys(bool keys_waiting) {
    if (keys_waiting) take_keys();
    return keys_.empty() || send_keys();
  }

  // Writes what the port takes now of the queued keys. False when it is gone.
  bool send_keys() {
    long written = port_.write_some(keys_.data(), keys_.size());
    if (written < 0) return false;
    keys_.erase(0, static_cast<size_t>(written));
    return true;
  }

  SerialPort& port_;
  bool keyboard_is_terminal_;
  bool keyboard_open_ = true;
  bool line_open_ = false;
  std::string keys_;
};

}  // namespace

bool keyboard_is_terminal() { return isatty(STDIN_FILENO); }

bool run_terminal_rounds(SerialPort& port, bool keyboard_is_terminal, bool& line_open) {
  install_handlers();
  interrupted = 0;
  ConsoleTerminal terminal(port, keyboard_is_terminal);
  RawKeyboard keyboard;
  bool left = terminal.run();
  line_open = terminal.line_open();
  return left;
}
