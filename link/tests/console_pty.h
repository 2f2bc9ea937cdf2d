// A program run on a pseudo-terminal as its controlling terminal, the way a
// user runs it in a terminal window: the test types on the master side and
// reads what the program shows, and the interrupt key raises SIGINT.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "process.h"

namespace linktest {

class ConsolePty {
 public:
  explicit ConsolePty(const std::vector<std::string>& argv);
  ~ConsolePty();
  ConsolePty(const ConsolePty&) = delete;
  ConsolePty& operator=(const ConsolePty&) = delete;

  pid_t pid() const { return pid_; }
  void type(const std::string& keys);
  // Reads what the program showed until `text` appears or the time-out passes.
  std::string read_until(const std::string& text, int timeout_ms = testsupport::PATIENCE_MS);
  std::string read(size_t count, int timeout_ms = testsupport::PATIENCE_MS);
  // The terminal settings the program sees now.
  termios settings() const;
  // The settings the terminal had before the program started.
  const termios& initial_settings() const { return initial_; }
  // Waits until the settings satisfy `done` (the program changes them when it starts).
  bool wait_for_settings(bool (*done)(const termios&), int timeout_ms = testsupport::PATIENCE_MS) const;
  // Waits for the program to end; its exit status, 128 + signal, or -1 on time-out.
  int wait(int timeout_ms = testsupport::PATIENCE_MS);

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  termios initial_;
};

std::string terminal_probe_path();

}  // namespace linktest
