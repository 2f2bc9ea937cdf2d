#include "boards.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

// "trace.txt" as "trace.txt-3"; "" stays "".
std::string numbered(const std::string& path, int number) {
  return path.empty() ? path : path + "-" + std::to_string(number);
}

// "shot.png" as "shot-3.png": the picture keeps its extension.
std::string numbered_picture(const std::string& path, int number) {
  if (path.empty()) return path;
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return numbered(path, number);
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

struct Child {
  pid_t pid = -1;
  int output = -1;  // the read end of the board's standard output
};

// Forks one board with its standard output on a pipe of ours.
bool start_board(const BoardSettings& settings, Child& child) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    _exit(run_board(settings));
  }
  close(pipe_ends[1]);
  if (child.pid < 0) {
    close(pipe_ends[0]);
    return false;
  }
  child.output = pipe_ends[0];
  return true;
}

// Reads the board's first line, its device; "" when the board ended first.
std::string read_device_line(int fd) {
  std::string line;
  char byte;
  while (line.empty() || line.back() != '\n') {
    ssize_t got = read(fd, &byte, 1);
    if (got == 1) line += byte;
    else if (got == 0 || errno != EINTR) return "";
  }
  return line;
}

void stop_all(std::vector<Child>& children, int signal_number) {
  for (Child& child : children)
    if (child.pid > 0) kill(child.pid, signal_number);
}

// Waits for every board to end; 1 when one ended with a failure.
int reap_all(std::vector<Child>& children) {
  int verdict = 0;
  for (Child& child : children) {
    if (child.output >= 0) close(child.output);
    int status = 0;
    if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
      verdict = 1;
  }
  return verdict;
}

// Passes the boards' output on until a stop signal or until all have ended.
void pass_output_on(std::vector<Child>& children) {
  sigset_t stop_signals, while_waiting;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal_number);
  sigprocmask(SIG_BLOCK, &stop_signals, &while_waiting);
  std::vector<pollfd> waiting;
  for (const Child& child : children) waiting.push_back({child.output, POLLIN, 0});
  size_t open_outputs = waiting.size();
  char buffer[4096];
  while (!stop_requested && open_outputs > 0) {
    if (ppoll(waiting.data(), waiting.size(), nullptr, &while_waiting) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& output : waiting) {
      if (output.fd < 0 || !output.revents) continue;
      ssize_t got = read(output.fd, buffer, sizeof buffer);
      if (got > 0) {
        fwrite(buffer, 1, static_cast<size_t>(got), stdout);
        fflush(stdout);
      } else if (got == 0 || errno != EINTR) {
        output.fd = -1;  // that board ended
        open_outputs--;
      }
    }
  }
}

}  // namespace

int run_boards(const BoardSettings& settings, int count) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, on_stop_signal);
  std::vector<Child> children;
  for (int number = 1; number <= count && !stop_requested; number++) {
    BoardSettings own = settings;
    own.link_path = numbered(settings.link_path, number);
    own.flash_path = numbered(settings.flash_path, number);
    own.trace_path = numbered(settings.trace_path, number);
    own.screen_png = numbered_picture(settings.screen_png, number);
    Child child;
    if (!start_board(own, child)) {
      std::fprintf(stderr, "vboard: can't start board %d: %s\n", number, std::strerror(errno));
      stop_all(children, SIGTERM);
      reap_all(children);
      return 1;
    }
    children.push_back(child);
    // The devices are announced in board order, so that line i names board i.
    std::string device = read_device_line(child.output);
    if (device.empty()) {
      std::fprintf(stderr, "vboard: board %d did not start\n", number);
      stop_all(children, SIGTERM);
      reap_all(children);
      return 1;
    }
    std::fputs(device.c_str(), stdout);
    std::fflush(stdout);
  }
  pass_output_on(children);
  stop_all(children, SIGTERM);
  return reap_all(children);
}
