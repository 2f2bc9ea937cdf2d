/*
 * Runs a program in a forked child on a new pseudo-terminal and lets a test drive it from the
 * master side. The constructor makes the slave the child's controlling terminal and records the
 * starting settings; typing, reading and settings queries then all go through master_. Each timed
 * call turns its time-out into one deadline that its repeated waits share. status_ stays negative
 * until wait() has reaped the child, which tells the destructor whether there is still one to
 * kill.
 */
#include "console_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace linktest {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative time-out as waiting forever.
int left_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string terminal_probe_path() { return TERMINAL_PROBE_PATH; }

ConsolePty::ConsolePty(const std::vector<std::string>& argv) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) || unlockpt(master_)) throw std::runtime_error("posix_openpt failed");
  std::string slave = ptsname(master_);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A new session whose controlling terminal is the slave, as in a terminal window.
    setsid();
    int fd = open(slave.c_str(), O_RDWR);
    // The child leaves by _exit, which skips the exit handlers and stdio buffers copied from the
    // test.
    if (fd < 0) _exit(126);
    ioctl(fd, TIOCSCTTY, 0);
    termios cooked;
    tcgetattr(fd, &cooked);
    // ICRNL turns a typed Enter (CR) into a newline, and ISIG turns the interrupt key into SIGINT.
    cooked.c_iflag |= ICRNL;
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    tcsetattr(fd, TCSANOW, &cooked);
    for (int target : {0, 1, 2}) dup2(fd, target);
    // Nothing of the test, such as the board's side of a line, stays open in the program.
    close_range(3, ~0U, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The child sets the cooked settings; wait for them before taking them as the start.
  wait_for_settings([](const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); });
  initial_ = settings();
}

ConsolePty::~ConsolePty() {
  // A reaped child must not be signalled: its pid may belong to another process by now.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void ConsolePty::type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("typing failed");
}

// The result can run past the text, as a read takes whatever has arrived. On time-out or a failed
// read it is what came so far.
std::string ConsolePty::read_until(const std::string& text, int timeout_ms) {
  std::string shown;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (shown.find(text) == std::string::npos) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, left_ms(deadline)) <= 0) break;
    char buffer[4096];
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<size_t>(got));
  }
  return shown;
}

std::string ConsolePty::read(size_t count, int timeout_ms) {
  std::string shown;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (shown.size() < count) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, left_ms(deadline)) <= 0) break;
    char buffer[4096];
    // Asks only for what is missing, so later output stays for the next call: with count 10 and 7
    // bytes in hand, at most 3.
    ssize_t got = ::read(master_, buffer, std::min(sizeof buffer, count - shown.size()));
    if (got <= 0) break;
    shown.append(buffer, static_cast<size_t>(got));
  }
  return shown;
}

termios ConsolePty::settings() const {
  termios now{};
  tcgetattr(master_, &now);
  return now;
}

bool ConsolePty::wait_for_settings(bool (*done)(const termios&), int timeout_ms) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done(settings())) {
    if (left_ms(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int ConsolePty::wait(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child killed by SIGINT (2) gives 130. The kept status answers later calls without
      // another waitpid.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (left_ms(deadline) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

}  // namespace linktest
