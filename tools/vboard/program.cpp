/*
 * Runs a program image in a forked child whose serial line is one end of a socket pair; the board
 * keeps the other end. start() first stops the previous child, so one ProgramRun never has two.
 * The child resets its signals, runs the image on a LineConsole, reports an error on the line and
 * leaves through _exit. stop() closes the board's end, kills the child and reaps it.
 */
#include "program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "live_display.h"

namespace {

// Device 0 is the serial line; the display (device 1) is the virtual board's
// own standard output, since it is not on the wire.
class LineConsole : public VmConsole {
 public:
  explicit LineConsole(int fd) : fd_(fd) {}
  int read_byte() override {
    uint8_t byte;
    for (;;) {
      ssize_t got = read(fd_, &byte, 1);
      if (got == 1) return byte;
      if (got < 0 && errno == EINTR) continue;
      return -1;
    }
  }
  void write_byte(int device, uint8_t byte) override {
    send(device == 0 ? fd_ : STDOUT_FILENO, reinterpret_cast<const char*>(&byte), 1);
  }
  int input_fd() const override { return fd_; }
  void send(const char* bytes, size_t count) { send(fd_, bytes, count); }

 private:
  static void send(int fd, const char* bytes, size_t count) {
    // write() may take only part of the bytes, so the rest is sent again; on an error they are
    // dropped silently.
    while (count > 0) {
      ssize_t written = write(fd, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes += written;
      count -= static_cast<size_t>(written);
    }
  }

  int fd_;
};

[[noreturn]] void run_in_child(int fd, const std::vector<uint8_t>& image, VmOptions options,
                               const std::string& window_title) {
  // The board may die without stopping the program; the program dies with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The signal mask, and signals set to be ignored, are inherited through fork, so the board's
  // choices are undone here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
  // Writing to a line the board has closed then fails in send() instead of killing the program.
  signal(SIGPIPE, SIG_IGN);
  LineConsole console(fd);
  std::string error;
  LiveDisplay display;
  if (!window_title.empty()) {
    if (display.open(window_title, error)) options.peripherals = &display;
    else std::fprintf(stderr, "vboard: %s\n", error.c_str());  // the program runs unseen
  }
  if (vm_run_image(image, console, options, error) != 0) {
    const std::string stopped = options.peripherals ? options.peripherals->stop_reason() : "";
    std::string line = "vboard: " + (stopped.empty() ? error : "stopped: " + stopped) + "\r\n";
    console.send(line.data(), line.size());
  }
  if (options.peripherals) display.linger(nullptr);
  // _exit: a forked copy of the board must not run the board's exit handlers.
  _exit(0);
}

}  // namespace

void ProgramRun::start(const std::vector<uint8_t>& image, const VmOptions& options,
                       const std::string& window_title, const std::vector<int>& board_fds) {
  stop();
  int pair[2];
  // On failure nothing has started: running() stays false and line_fd() stays -1.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd : board_fds) close(fd);
    close(pair[0]);
    run_in_child(pair[1], image, options, window_title);
  }
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return;
  }
  pid_ = pid;
  line_fd_ = pair[0];
}

void ProgramRun::stop() {
  if (line_fd_ >= 0) close(line_fd_);
  line_fd_ = -1;
  // This guard matters: kill() with -1 would signal every process it may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
  pid_ = -1;
}
