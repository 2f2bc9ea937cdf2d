#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Forks and execs argv with the given descriptors as standard input, output and
// error; every other descriptor of ours is close-on-exec.
int spawn(const std::vector<std::string>& argv, const RunOptions& options,
          int in_fd, int out_fd, int err_fd) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
    for (const auto& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void kill_group(int pid, int signal_number) {
  if (kill(-pid, signal_number) != 0) kill(pid, signal_number);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  int pid = spawn(argv, options, in_pipe[0], out_pipe[1], err_pipe[1]);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  ProcessResult result;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.stdin_text.empty()) { close(in_fd); in_fd = -1; }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  while (out_fd >= 0 || err_fd >= 0) {
    int left = remaining_ms(deadline);
    if (left == 0) { result.timed_out = true; kill_group(pid, SIGKILL); break; }
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, left) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; i++) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = write(in_fd, options.stdin_text.data() + written, options.stdin_text.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == options.stdin_text.size()) { close(in_fd); in_fd = -1; }
        continue;
      }
      char buffer[4096];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (r > 0) { sink.append(buffer, static_cast<size_t>(r)); continue; }
      close(fds[i].fd);
      (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) if (fd >= 0) close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  result.exit_status = decode_status(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Standard error stays the test's own, so a failing helper program is visible in the log.
  pid_ = spawn(argv, options, null_in, out_pipe[1], 2);
  close(null_in);
  close(out_pipe[1]);
  out_fd_ = out_pipe[0];
}

BackgroundProcess::~BackgroundProcess() {
  if (status_ < 0 && pid_ > 0) stop(SIGTERM);
  if (out_fd_ >= 0) close(out_fd_);
}

void BackgroundProcess::read_available(int timeout_ms) {
  if (out_fd_ < 0) return;
  pollfd fd = {out_fd_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  ssize_t r = read(out_fd_, buffer, sizeof buffer);
  if (r > 0) out_.append(buffer, static_cast<size_t>(r));
  else { close(out_fd_); out_fd_ = -1; }
}

bool BackgroundProcess::wait_for_output(const std::string& text, int timeout_ms, size_t from) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out_.find(text, from) == std::string::npos) {
    int left = remaining_ms(deadline);
    if (left == 0 || out_fd_ < 0) return out_.find(text, from) != std::string::npos;
    read_available(left);
  }
  return true;
}

int BackgroundProcess::wait(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0) {
    int status = 0;
    int r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) { status_ = decode_status(status); break; }
    if (remaining_ms(deadline) == 0) return -1;
    read_available(20);
    if (out_fd_ < 0) usleep(20000);
  }
  while (out_fd_ >= 0) read_available(100);
  return status_;
}

int BackgroundProcess::stop(int signal_number) {
  if (status_ >= 0) return status_;
  kill_group(pid_, signal_number);
  if (wait(10000) < 0) {
    kill_group(pid_, SIGKILL);
    wait(10000);
  }
  return status_;
}

PtyPair::PtyPair() {
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_fd_ < 0 || grantpt(master_fd_) || unlockpt(master_fd_))
    throw std::runtime_error("posix_openpt failed");
  // Programs the test starts must not inherit either side, or closing the
  // pair would never hang up the line for them.
  fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  slave_path_ = ptsname(master_fd_);
  slave_keep_fd_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings;
  if (tcgetattr(slave_keep_fd_, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(slave_keep_fd_, TCSANOW, &settings);
  }
}

PtyPair::~PtyPair() {
  if (slave_keep_fd_ >= 0) close(slave_keep_fd_);
  if (master_fd_ >= 0) close(master_fd_);
}

void PtyPair::write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(master_fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw std::runtime_error("pty write failed");
    done += static_cast<size_t>(w);
  }
}

std::string PtyPair::read(size_t count, int timeout_ms) {
  std::string data;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (data.size() < count) {
    pollfd fd = {master_fd_, POLLIN, 0};
    int left = remaining_ms(deadline);
    if (left == 0 || poll(&fd, 1, left) <= 0) break;
    char buffer[4096];
    ssize_t r = ::read(master_fd_, buffer, std::min(sizeof buffer, count - data.size()));
    if (r <= 0) break;
    data.append(buffer, static_cast<size_t>(r));
  }
  return data;
}

std::string PtyPair::read_until(const std::string& text, int timeout_ms) {
  std::string data;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (data.find(text) == std::string::npos) {
    pollfd fd = {master_fd_, POLLIN, 0};
    int left = remaining_ms(deadline);
    if (left == 0 || poll(&fd, 1, left) <= 0) break;
    char buffer[4096];
    ssize_t r = ::read(master_fd_, buffer, sizeof buffer);
    if (r <= 0) break;
    data.append(buffer, static_cast<size_t>(r));
  }
  return data;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorvtest.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  std::ofstream out(file(name), std::ios::binary);
  out << contents;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace testsupport
