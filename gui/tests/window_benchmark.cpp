// Figures, not a test: how much processor the window takes while it waits
// with the port open and while it retries a port that is away, and how long
// board output takes to reach the window.
// Prints its measurements; asserts nothing about time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "process.h"
#include "window_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Time all threads of a process have spent on a processor so far, in seconds
// (the scheduler's nanosecond count, finer than the clock ticks of stat).
double cpu_seconds(int pid) {
  namespace fs = std::filesystem;
  double seconds = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "schedstat");
    double nanoseconds = 0;
    if (in >> nanoseconds) seconds += nanoseconds / 1e9;
  }
  return seconds;
}

double idle_share(int pid, int seconds) {
  double before = cpu_seconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return (cpu_seconds(pid) - before) / seconds * 100.0;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print_spread(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::printf("%s: median %.1f ms, fastest %.1f ms, slowest %.1f ms (%zu samples)\n", what,
              samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
}

}  // namespace

int main() {
  testsupport::PtyPair board;
  guitest::WindowSession session;
  // The window stays clear of the pointer in the middle of the screen, so it
  // does not take the keyboard focus: a focused terminal's blinking caret is
  // GTK's drawing, not the window's waiting.
  const std::string placement = "[windows/main]\nx=0\ny=0\nwidth=600\nheight=400\n";
  session.write_settings("port=" + board.slave_path() + "\n" + placement);
  session.start();
  if (session.state().field("port-open") != "yes") {
    std::fprintf(stderr, "the port did not open\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // let start-up work settle
  const int idle_seconds = 30;
  std::printf("idle with the port open: %.2f%% of one core over %d s\n",
              idle_share(session.pid(), idle_seconds), idle_seconds);

  // The report itself takes a round trip (signal, file, read); measured alone
  // first, it is the floor under the latency figures.
  std::vector<double> report_trip, latency;
  for (int i = 0; i < 20; ++i) {
    auto start = Clock::now();
    session.state();
    report_trip.push_back(milliseconds_since(start));
  }
  for (int i = 0; i < 30; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    auto start = Clock::now();
    board.write(line);
    // Asked again at once, so the figure is not rounded up to a polling step.
    while (session.state().text.find(line) == std::string::npos &&
           milliseconds_since(start) < 30000) {
    }
    latency.push_back(milliseconds_since(start));
  }
  print_spread("state report round trip", report_trip);
  print_spread("board line to window (report round trip included)", latency);

  session.send_close_request();
  session.wait_exit();

  // A chosen port whose device is away is tried once a second: the retry
  // timer is the only thing the window does then.
  guitest::WindowSession waiting;
  waiting.write_settings("port=" + waiting.files().file("unplugged") + "\n" + placement);
  waiting.start();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("idle with the port away, retried once a second: %.2f%% of one core over %d s\n",
              idle_share(waiting.pid(), idle_seconds), idle_seconds);
  waiting.send_close_request();
  waiting.wait_exit();
  return 0;
}
