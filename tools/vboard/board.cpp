#include "board.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "board_family.h"
#include "program.h"
#include "trace.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

const auto BOOT_WAIT = std::chrono::seconds(1);
// Program output waiting for a slow reader; beyond this the program is not read.
const size_t PENDING_LIMIT = 65536;

int baud_of(speed_t speed) {
  static const struct {
    speed_t speed;
    int baud;
  } rates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},
               {B19200, 19200}, {B38400, 38400}, {B57600, 57600},   {B115200, 115200},
               {B230400, 230400}};
  for (const auto& rate : rates)
    if (rate.speed == speed) return rate.baud;
  return 9600;
}

// With --pace the board takes the time the wire and the chip would: ten bit
// times a byte at the rate the program that opened the port set, and the
// chip's write time for each page or block.
class LinePace {
 public:
  LinePace(bool on, int line_fd) : on_(on), line_fd_(line_fd) {}

  // Bytes just read have arrived only once the last of them crossed the wire.
  void received(size_t count) { wait_for_wire(receive_free_, count); }
  // Bytes about to be written reach the host once they crossed the wire.
  void sending(size_t count) { wait_for_wire(send_free_, count); }
  void flash_write(double seconds) {
    if (on_) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

 private:
  void wait_for_wire(Clock::time_point& line_free, size_t count) {
    if (!on_) return;
    termios settings;
    int baud = tcgetattr(line_fd_, &settings) == 0 ? baud_of(cfgetospeed(&settings)) : 9600;
    auto wire_time = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(10.0 * static_cast<double>(count) / baud));
    line_free = std::max(line_free, Clock::now()) + wire_time;
    std::this_thread::sleep_until(line_free);
  }

  bool on_;
  int line_fd_;
  Clock::time_point receive_free_;
  Clock::time_point send_free_;
};

class Board {
 public:
  explicit Board(const BoardSettings& settings)
      : settings_(settings), flash_(settings.model.flash_bytes), pace_(settings.pace, -1) {}
  ~Board();
  bool open_line(std::string& error);
  int serve();

 private:
  void reset();
  void discard_unread();
  void start_program();
  void warn_of_other_family(const std::vector<uint8_t>& image);
  void take_line_events();
  void take_line_bytes();
  void take_byte(uint8_t byte);
  void take_program_bytes();
  void send_to_line(const std::string& bytes);
  void write_pending();
  void hang_up();
  void remove_link();
  int boot_wait_ms() const;

  BoardSettings settings_;
  std::string device_;
  Flash flash_;
  Trace trace_;
  LinePace pace_;
  int master_ = -1;
  // The board keeps the device open itself, so that it can discard what the
  // last program left unread, as a real port does at its last close.
  int hold_ = -1;
  int watch_ = -1;
  int openers_ = 0;
  bool hung_up_ = false;
  std::unique_ptr<BootLoader> loader_;
  Clock::time_point boot_deadline_;
  ProgramRun program_;
  std::string pending_;
  std::vector<uint8_t> warned_image_;  // the other family's image last warned about
};

Board::~Board() {
  program_.stop();
  remove_link();
  for (int fd : {watch_, hold_, master_})
    if (fd >= 0) close(fd);
}

// Only a link that still leads to this board goes; another board may have taken the name.
void Board::remove_link() {
  if (settings_.link_path.empty() || device_.empty()) return;
  char target[4096];
  ssize_t length = readlink(settings_.link_path.c_str(), target, sizeof target - 1);
  if (length > 0 && std::string(target, static_cast<size_t>(length)) == device_)
    unlink(settings_.link_path.c_str());
}

bool Board::open_line(std::string& error) {
  // A stop signal may come as soon as the device is announced: from then on
  // it must end the board cleanly, link removed.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, on_stop_signal);
  signal(SIGPIPE, SIG_IGN);
  if (!settings_.flash_path.empty() && !flash_.attach(settings_.flash_path, error)) return false;
  if (!settings_.trace_path.empty() && !trace_.open(settings_.trace_path, error)) return false;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("can't create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  device_ = ptsname(master_);
  const std::string& device = device_;
  hold_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings;
  if (hold_ < 0 || tcgetattr(hold_, &settings) != 0) {
    error = "can't open " + device + ": " + std::strerror(errno);
    return false;
  }
  // A program that opens the port without setting it up sees raw bytes.
  cfmakeraw(&settings);
  tcsetattr(hold_, TCSANOW, &settings);
  pace_ = LinePace(settings_.pace, hold_);
  // Opens and closes of the device are the board's reset line.
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0 || inotify_add_watch(watch_, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    error = "can't watch " + device + ": " + std::strerror(errno);
    return false;
  }
  if (!settings_.link_path.empty()) {
    struct stat info;
    const char* link = settings_.link_path.c_str();
    if (lstat(link, &info) == 0 && S_ISLNK(info.st_mode)) unlink(link);
    if (symlink(device.c_str(), link) != 0) {
      error = "can't make the link " + settings_.link_path + ": " + std::strerror(errno);
      settings_.link_path.clear();
      return false;
    }
  }
  std::printf("%s\n", device.c_str());
  std::fflush(stdout);
  return true;
}

int Board::serve() {
  sigset_t stop_signals, while_waiting;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal_number);
  // Stop signals are taken only inside ppoll, so none is lost between checks.
  sigprocmask(SIG_BLOCK, &stop_signals, &while_waiting);
  reset();  // power-on
  while (!stop_requested && !hung_up_) {
    pollfd waiting[3] = {{watch_, POLLIN, 0},
                         {master_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0},
                         {program_.line_fd(), POLLIN, 0}};
    bool program_readable = program_.running() && pending_.size() < PENDING_LIMIT;
    int wait_ms = boot_wait_ms();
    timespec timeout = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    int ready = ppoll(waiting, program_readable ? 3 : 2, wait_ms < 0 ? nullptr : &timeout, &while_waiting);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      // Opens and closes first: bytes that follow an open belong to the new session.
      if (waiting[0].revents) take_line_events();
      if (!hung_up_ && waiting[1].revents & POLLIN) take_line_bytes();
      if (!hung_up_ && waiting[1].revents & POLLOUT) write_pending();
      if (!hung_up_ && program_readable && waiting[2].revents) take_program_bytes();
    }
    if (!hung_up_ && boot_wait_ms() == 0) start_program();
  }
  return 0;
}

// Milliseconds until the boot loader gives up waiting; -1 when it is not waiting.
int Board::boot_wait_ms() const {
  if (!loader_ || loader_->hung()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(boot_deadline_ - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

void Board::reset() {
  program_.stop();
  pending_.clear();
  // A reset board has sent nothing yet: what the last session left unread goes.
  discard_unread();
  loader_ = make_boot_loader(settings_.model, flash_, settings_.fault);
  boot_deadline_ = Clock::now() + BOOT_WAIT;
}

// Bytes sent that no program read are lost when the port closes, as on a
// real port. (The kernel may still hand a program that opens the port right
// after such a close the last bytes sent; the kit's serial layer discards
// what waits when it opens a port.)
void Board::discard_unread() { tcflush(hold_, TCIFLUSH); }

void Board::start_program() {
  loader_.reset();
  std::vector<uint8_t> image = program_in_flash(settings_.model, flash_);
  // A board whose flash was never written has no program to start and, like
  // a new chip, stays silent until something is downloaded.
  if (flash_is_erased(image)) return;
  trace_.event("run");
  warn_of_other_family(image);
  VmOptions options;
  options.screen_png = settings_.screen_png;
  options.random_seed = settings_.random_seed;
  const std::string window_title = settings_.window ? "vboard " + settings_.board_name + ": program in flash" : "";
  program_.start(image, options, window_title, {master_, hold_, watch_});
}

// Once for each image: every reset starts the same program again.
void Board::warn_of_other_family(const std::vector<uint8_t>& image) {
  std::string warning = family_warning(family_of_image(image), family_of_board_code(settings_.board_name));
  if (warning.empty() || image == warned_image_) return;
  warned_image_ = image;
  std::fprintf(stderr, "vboard: warning: %s\n", warning.c_str());
}

void Board::take_line_events() {
  alignas(inotify_event) char buffer[4096];
  ssize_t got = read(watch_, buffer, sizeof buffer);
  std::vector<uint32_t> events;
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    events.push_back(event->mask);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  for (size_t i = 0; i < events.size() && !hung_up_; i++) {
    if (events[i] & IN_OPEN) {
      openers_++;
      trace_.event("open");
      reset();
      continue;
    }
    if (!(events[i] & IN_CLOSE)) continue;
    // A read now also waits for the bytes written just before the close; but
    // once the next program has opened the port, what waits is taken as its.
    bool reopened = i + 1 < events.size() && (events[i + 1] & IN_OPEN);
    if (!reopened) take_line_bytes();
    if (openers_ == 0 || --openers_ > 0) continue;
    discard_unread();
    ioctl(hold_, TIOCNXCL);
    pending_.clear();
    trace_.event("close");
  }
}

void Board::take_line_bytes() {
  uint8_t buffer[4096];
  ssize_t got;
  while ((got = read(master_, buffer, sizeof buffer)) > 0) {
    pace_.received(static_cast<size_t>(got));
    trace_.bytes("in", buffer, static_cast<size_t>(got));
    for (ssize_t i = 0; i < got && !hung_up_; i++) take_byte(buffer[i]);
  }
}

void Board::take_byte(uint8_t byte) {
  if (program_.running()) {
    // A program that does not read loses bytes, as a full receiver would.
    send(program_.line_fd(), &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    return;
  }
  if (!loader_) return;
  LoaderStep step;
  loader_->receive(byte, step);
  if (step.hang_up) return hang_up();
  if (step.flash_written) pace_.flash_write(settings_.model.flash_write_seconds);
  send_to_line(step.answer);
  if (step.command_taken) boot_deadline_ = Clock::now() + BOOT_WAIT;
  if (step.start_program) start_program();
}

void Board::take_program_bytes() {
  char buffer[1024];
  ssize_t got = read(program_.line_fd(), buffer, sizeof buffer);
  if (got > 0) send_to_line(std::string(buffer, static_cast<size_t>(got)));
  else if (got == 0 || errno != EINTR) program_.stop();  // the program ended
}

// Nobody listening on the port means the bytes are lost, as on a real line.
void Board::send_to_line(const std::string& bytes) {
  if (bytes.empty() || openers_ == 0) return;
  pace_.sending(bytes.size());
  pending_ += bytes;
  write_pending();
}

void Board::write_pending() {
  ssize_t written = write(master_, pending_.data(), pending_.size());
  if (written <= 0) return;
  trace_.bytes("out", reinterpret_cast<const uint8_t*>(pending_.data()), static_cast<size_t>(written));
  pending_.erase(0, static_cast<size_t>(written));
}

// The fault's pulled-out adapter: the device goes away under the program using it.
void Board::hang_up() {
  trace_.event("hang-up");
  std::fprintf(stderr, "vboard: hung up the line (fault hang-up)\n");
  program_.stop();
  close(hold_);
  close(master_);
  hold_ = master_ = -1;
  hung_up_ = true;
}

}  // namespace

int run_board(const BoardSettings& settings) {
  Board board(settings);
  std::string error;
  if (!board.open_line(error)) {
    std::fprintf(stderr, "vboard: %s\n", error.c_str());
    return 1;
  }
  return board.serve();
}
