// The program stored in flash, run by the bytecode machine in a child
// process: a reset must be able to stop it at any instruction, even in a
// loop that never touches the serial line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vm.h"

class ProgramRun {
 public:
  ProgramRun() = default;
  ~ProgramRun() { stop(); }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Starts the image; the child closes `board_fds` so that only the board
  // holds the line. Its serial line is the socket line_fd() returns. With a
  // `window_title`, the program shows its display live in a window of that
  // title, which stays after the program ended until it is closed or the
  // program is stopped.
  void start(const std::vector<uint8_t>& image, const VmOptions& options, const std::string& window_title,
             const std::vector<int>& board_fds);
  // Kills a program still running and reaps it.
  void stop();
  bool running() const { return pid_ > 0; }
  int line_fd() const { return line_fd_; }

 private:
  pid_t pid_ = -1;
  int line_fd_ = -1;
};
