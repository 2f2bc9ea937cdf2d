// Benchmark: processor time the console terminal uses over five idle seconds
// (no byte from the board, no key pressed). It prints the figure and asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console_pty.h"
#include "process.h"

namespace {

// User plus system time of a process, in clock ticks, from /proc.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; i++) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

}  // namespace

int main() {
  testsupport::PtyPair board;
  linktest::ConsolePty console({linktest::terminal_probe_path(), board.slave_path()});
  console.wait_for_settings([](const termios& t) { return !(t.c_lflag & ICANON); });
  long before = cpu_ticks(console.pid());
  auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  long used = cpu_ticks(console.pid()) - before;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  double cpu_seconds = static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("idle console terminal: %.3f s of processor time in %.1f s (%.2f%% of one core)\n", cpu_seconds,
              seconds, 100.0 * cpu_seconds / seconds);
  console.type("\x03");
  console.wait();
  return 0;
}
