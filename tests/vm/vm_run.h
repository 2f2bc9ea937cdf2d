// Runs hand-assembled images in the machine with a console made of strings.
#pragma once

#include <string>

#include "assembler.h"
#include "vm.h"

// Feeds a program's input from a string and collects what it writes, so a test can compare whole
// outputs; run_program takes the assembler's bytes to run_image, which returns it all as a VmRun.
class StringConsole : public VmConsole {
 public:
  explicit StringConsole(std::string input) : input_(std::move(input)) {}
  // The cast keeps a byte such as 0xFF at 255, distinct from the -1 that marks the end of input.
  int read_byte() override {
    return position_ < input_.size() ? static_cast<uint8_t>(input_[position_++]) : -1;
  }
  // Device 0 goes to console, every other number to display.
  void write_byte(int device, uint8_t byte) override {
    (device == 0 ? console : display) += static_cast<char>(byte);
  }
  std::string console, display;

 private:
  std::string input_;
  size_t position_ = 0;
};

struct VmRun {
  int status;
  std::string console, display, error;
};

// The console of a host run: no echo, lines ended by LF.
inline VmOptions host() {
  VmOptions options;
  options.host_console = true;
  return options;
}

inline VmRun run_image(const std::vector<uint8_t>& image, const std::string& input = "",
                       const VmOptions& options = host()) {
  // A new console for each run, so no input position or output carries over.
  StringConsole console(input);
  std::string error;
  const int status = vm_run_image(image, console, options, error);
  return VmRun{status, console.console, console.display, error};
}

inline VmRun run_program(const Assembler& program, const std::string& input = "",
                         const VmOptions& options = host()) {
  return run_image(program.bytes(), input, options);
}
