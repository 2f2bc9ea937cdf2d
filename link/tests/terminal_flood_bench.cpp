// Benchmark: the console terminal against a virtual board whose program
// prints without pause (no pacing), side by side with a peer that reads the
// port one byte per call. It prints throughput, processor time per received
// byte and their ratios; then how long a key typed at the terminal takes to
// reach a port that floods it (median and slowest). It asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler.h"
#include "console_pty.h"
#include "download.h"
#include "process.h"
#include "serial.h"
#include "vboard_driver.h"

namespace {

const int MEASURED_SECONDS = 5;

// Nanoseconds the process has run on a processor, from the scheduler's statistics.
double cpu_seconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long run_ns = 0;
  schedstat >> run_ns;
  return static_cast<double>(run_ns) / 1e9;
}

// The peer: one poll, then one read per byte while bytes wait (up to 4096
// in a row), shown in one write; keys only when the port is quiet.
int one_byte_reads(const char* port_name) {
  SerialPort port;
  if (!port.open(port_name, 57600)) return 1;
  for (;;) {
    pollfd waiting[2] = {{port.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(waiting, 2, -1) < 0) return 1;
    if (waiting[0].revents) {
      std::string received;
      unsigned char byte;
      while (received.size() < 4096 && port.read(&byte, 1, 0) == 1) received += static_cast<char>(byte);
      if (received.empty()) return 1;
      if (write(STDOUT_FILENO, received.data(), received.size()) < 0) return 1;
      continue;
    }
    char key;
    if (read(STDIN_FILENO, &key, 1) == 1) port.write_all(&key, 1);
  }
}

struct Figures {
  double bytes_per_second = 0;
  double cpu_ns_per_byte = 0;
  double cpu_share = 0;
};

// Runs the program on a console pseudo-terminal against the board and
// measures what it shows once the board's program runs.
Figures measure(const std::vector<std::string>& argv) {
  linktest::ConsolePty console(argv);
  // The board starts its program a second after the open.
  console.read(1, 20000);
  std::atomic<bool> measuring{true};
  std::atomic<size_t> shown{0};
  double cpu_before = cpu_seconds(console.pid());
  auto started = std::chrono::steady_clock::now();
  std::thread viewer([&] {
    while (measuring) shown += console.read(1 << 16, 100).size();
  });
  std::this_thread::sleep_for(std::chrono::seconds(MEASURED_SECONDS));
  double cpu = cpu_seconds(console.pid()) - cpu_before;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  size_t bytes = shown;
  measuring = false;
  viewer.join();
  Figures figures;
  figures.bytes_per_second = bytes / seconds;
  figures.cpu_ns_per_byte = bytes ? cpu * 1e9 / bytes : 0;
  figures.cpu_share = 100.0 * cpu / seconds;
  return figures;
}

void print(const char* what, const Figures& f) {
  std::printf("%-28s %8.0f KB/s  %6.1f ns of processor per byte  %5.1f%% of one core\n", what,
              f.bytes_per_second / 1000, f.cpu_ns_per_byte, f.cpu_share);
}

using Clock = std::chrono::steady_clock;

// The board's side of a pseudo-terminal that stands for the port: it writes
// without pause and notes when each key arrives.
class FloodingPort {
 public:
  FloodingPort() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    // Raw from the start, so that the flood is not echoed back as keys before the terminal opens it.
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    termios raw;
    if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) {
      name_.clear();
      return;
    }
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  ~FloodingPort() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  const std::string& name() const { return name_; }
  void start() { thread_ = std::thread([this] { flood(); }); }
  size_t keys() const { return arrived_count_; }
  // When key `index` arrived (valid once keys() > index).
  Clock::time_point arrival(size_t index) const { return arrivals_[index]; }

 private:
  static constexpr size_t KEYS_MAX = 1000;
  static constexpr char KEY = 'k';
  void flood() {
    const std::string line = "The quick brown fox 0123456789\r\n";
    std::string chunk;
    while (chunk.size() < 4096) chunk += line;
    while (running_) {
      pollfd waiting = {master_, POLLIN | POLLOUT, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      if (waiting.revents & POLLIN) {
        char keys[64];
        const ssize_t got = read(master_, keys, sizeof keys);
        const Clock::time_point now = Clock::now();
        for (ssize_t k = 0; k < got && arrived_count_ < KEYS_MAX; k++)
          if (keys[k] == KEY) arrivals_[arrived_count_++] = now;
      }
      if ((waiting.revents & POLLOUT) && write(master_, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) return;
    }
  }
  int master_ = -1, slave_ = -1;
  std::string name_;
  std::atomic<bool> running_{true};
  Clock::time_point arrivals_[KEYS_MAX];
  std::atomic<size_t> arrived_count_{0};
  std::thread thread_;
};

// Keys typed one at a time at the terminal while the port floods it: the
// milliseconds from each key to its arrival at the port, sorted.
std::vector<double> key_latencies(int keys) {
  FloodingPort port;
  if (port.name().empty()) return {};
  port.start();
  linktest::ConsolePty console({linktest::terminal_probe_path(), port.name()});
  console.read(4096, 20000);  // the flood shows: the terminal runs
  std::atomic<bool> viewing{true};
  std::thread viewer([&] {
    while (viewing) console.read(1 << 16, 100);
  });
  std::vector<double> latencies;
  for (int k = 0; k < keys; k++) {
    const Clock::time_point typed = Clock::now();
    console.type("k");
    const Clock::time_point give_up = typed + std::chrono::seconds(10);
    while (port.keys() <= static_cast<size_t>(k) && Clock::now() < give_up) std::this_thread::yield();
    if (port.keys() <= static_cast<size_t>(k)) break;
    latencies.push_back(std::chrono::duration<double, std::milli>(port.arrival(k) - typed).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(7));  // keys a typist's pace apart, off the rounds' beat
  }
  viewing = false;
  viewer.join();
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--one-byte-reads") return one_byte_reads(argv[2]);
  testsupport::TempDir dir;
  dir.write("flood.bas",
            "OPTION target = \"zorvandel\"\n"
            "DO\n"
            "  PRINT \"The quick brown fox 0123456789\"\n"
            "LOOP\n");
  std::string image = dir.file("flood.bai");
  if (!compile_file(dir.file("flood.bas").c_str(), image.c_str(), 0)) return 1;
  vboardtest::VBoard board("za", {"--flash", dir.file("flash")});
  DownloadResult loaded = download_image(board.device(), BOARD_ZORVANDEL_AVR, image);
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s\n", download_failure_text(loaded).c_str());
    return 1;
  }
  Figures before = measure({argv[0], "--one-byte-reads", board.device()});
  Figures after = measure({linktest::terminal_probe_path(), board.device()});
  std::printf("console terminal on an unpaced virtual board, %d s each:\n", MEASURED_SECONDS);
  print("one read per byte", before);
  print("chunked reads (terminal)", after);
  std::printf("throughput %.1f times, processor per byte %.1f times lower\n",
              after.bytes_per_second / before.bytes_per_second, before.cpu_ns_per_byte / after.cpu_ns_per_byte);
  const std::vector<double> latencies = key_latencies(200);
  if (latencies.empty()) {
    std::fprintf(stderr, "no key reached the flooding port\n");
    return 1;
  }
  std::printf("a key typed during a flood reaches the port in %.3f ms median, %.3f ms at the slowest (%zu keys)\n",
              latencies[latencies.size() / 2], latencies.back(), latencies.size());
  return 0;
}
