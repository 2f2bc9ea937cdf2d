// vboard --run: an image run with the program's console on standard input
// and output, stopped by SIGINT and SIGTERM (POSIX, as vboard is).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "line_map.h"
#include "vm.h"
#include "whole_file.h"

namespace {

// Input is read unbuffered, so that a wait for input that watches the
// descriptor never misses bytes held in a buffer.
class HostConsole : public VmConsole {
 public:
  int read_byte() override {
    std::fflush(stdout);  // a prompt must be visible before the program waits
    uint8_t byte;
    return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;  // a signal also ends the wait
  }
  // Whole lines are passed on at once, so that a program that never waits
  // for input still shows its output as it goes, also through a pipe.
  void write_byte(int, uint8_t byte) override {
    std::putchar(byte);
    if (byte == '\n') std::fflush(stdout);
  }
  int input_fd() const override { return STDIN_FILENO; }
};

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

// Installed without SA_RESTART, so that a read waiting for input returns.
void catch_stop_signals(struct sigaction previous[2]) {
  struct sigaction action {};
  action.sa_handler = request_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous[0]);
  sigaction(SIGTERM, &action, &previous[1]);
}

}  // namespace

int vm_run_file_on_host(const std::string& image_path, const VmOptions& options) {
  std::string image;
  const Status opened = read_whole_file(image_path, image);
  if (!opened) {
    std::fprintf(stderr, "vboard: cannot open %s: %s\n", image_path.c_str(), opened.reason().c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes(image.begin(), image.end());
  LineMap lines;
  std::string map_text;
  if (!read_whole_file(line_map_path_for(image_path), map_text)) map_text.clear();
  const bool have_lines = lines.load(map_text, bytes);
  HostConsole console;
  std::string error;
  VmOptions host_options = options;
  if (have_lines) host_options.line_map = &lines;
  host_options.host_console = true;
  host_options.stop_request = &stop_requested;
  struct sigaction previous[2];
  catch_stop_signals(previous);
  const int status = vm_run_image(bytes, console, host_options, error);
  std::fflush(stdout);
  const std::string stopped = options.peripherals ? options.peripherals->stop_reason() : "";
  const std::string message = stopped.empty() ? error : "stopped: " + stopped;
  if (status != 0) std::fprintf(stderr, "vboard: %s\n", message.c_str());
  if (options.peripherals) options.peripherals->linger(&stop_requested);
  sigaction(SIGINT, &previous[0], nullptr);
  sigaction(SIGTERM, &previous[1], nullptr);
  return status;
}
