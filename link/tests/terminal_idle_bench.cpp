// Benchmark: processor time the console terminal uses over five idle seconds
// (no byte from the board, no key pressed). It prints the figure and asserts nothing.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "console_pty.h"
#include "process.h"

namespace {

// Nanoseconds the process has run on a processor, from the scheduler's
// statistics (finer than the clock ticks of /proc/PID/stat).
double cpu_seconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long run_ns = 0;
  schedstat >> run_ns;
  return static_cast<double>(run_ns) / 1e9;
}

}  // namespace

int main() {
  testsupport::PtyPair board;
  linktest::ConsolePty console({linktest::terminal_probe_path(), board.slave_path()});
  console.wait_for_settings([](const termios& t) { return !(t.c_lflag & ICANON); });
  double before = cpu_seconds(console.pid());
  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  double used = cpu_seconds(console.pid()) - before;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("idle console terminal: %.6f s of processor time in %.1f s (%.4f%% of one core)\n", used, seconds,
              100.0 * used / seconds);
  console.type("\x03");
  console.wait();
  return 0;
}
