// Test support: runs real programs and talks to real pseudo-terminals (those
// and background processes on POSIX only; process_posix.cpp and
// process_win32.cpp hold the platform's halves).
// Every end-to-end test starts the kit's programs through these helpers, so
// time-outs and output capture behave the same everywhere.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// How long a test waits for an event before it gives up: long, because a
// loaded machine is slow, not wrong; a test waits for the event, never for
// the time itself. CTest's time-outs (600 s and more) stay above it, so a
// test that gives up still says what it waited for.
constexpr int PATIENCE_MS = 300000;

struct ProcessResult {
  int exit_status = -1;   // exit code, or 128 + signal number
  bool timed_out = false; // killed after the time-out
  // Everything written to standard output and error; on Windows read as
  // text (CR LF as LF), as the program's C runtime wrote it.
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string stdin_text;           // fed to standard input, which is then closed
  std::string working_dir;          // empty: the test's own working directory
  std::vector<std::string> env;     // extra NAME=value entries
  int timeout_ms = 60000;           // generous: tests run on busy machines
};

// Runs argv[0] (a path) with the arguments and waits for it to end.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const RunOptions& options = RunOptions());

#ifndef _WIN32
// A process that keeps running while the test talks to it.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv,
                             const RunOptions& options = RunOptions());
  ~BackgroundProcess();  // sends SIGTERM, then SIGKILL, and reaps
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  int pid() const { return pid_; }
  // Waits until standard output holds `text` at or after offset `from` (or
  // the time-out passes); says whether it does.
  bool wait_for_output(const std::string& text, int timeout_ms = PATIENCE_MS, size_t from = 0);
  const std::string& output() const { return out_; }
  // Stops the process (signal) and returns its exit status as run_process does.
  int stop(int signal_number);
  // Waits for the process to end by itself.
  int wait(int timeout_ms = PATIENCE_MS);

 private:
  void read_available(int timeout_ms);
  int pid_ = -1;
  int out_fd_ = -1;
  int status_ = -1;
  std::string out_;
};

// A pseudo-terminal pair made with posix_openpt: the test holds the master side,
// the program under test opens slave_path() like a serial port.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  int master_fd() const { return master_fd_; }
  void write(const std::string& bytes);
  // Reads until `count` bytes arrived or the time-out passed.
  std::string read(size_t count, int timeout_ms = PATIENCE_MS);
  // Reads until the text appears or the time-out passed.
  std::string read_until(const std::string& text, int timeout_ms = PATIENCE_MS);

 private:
  int master_fd_ = -1;
  int slave_keep_fd_ = -1;  // keeps the slave side alive between opens by the program
  std::string slave_path_;
};

#endif

// A fresh temporary directory, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
// Text with its CR LF line ends made LF, as a Windows program writes and a
// text stream reads it.
std::string lf_lines(const std::string& text);
bool file_exists(const std::string& path);

// Checks `ready` every `step_ms` until it holds (true) or `timeout_ms` passed (false).
bool eventually(const std::function<bool()>& ready, int timeout_ms = PATIENCE_MS, int step_ms = 50);
// The names of the entries in a folder.
std::set<std::string> names_in(const std::string& folder);

}  // namespace testsupport
