#include "virtual_board.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {

// vboard's name for each board type, 1 to 4.
const char* const BOARD_LETTERS[] = {"za", "zp", "ka", "kp"};
// How long vboard may take to make its device; it needs milliseconds.
const int START_TIMEOUT_MS = 10000;
const auto STOP_TIMEOUT = std::chrono::seconds(3);

// vboard lies beside this program once installed; in the build tree, the
// program is in gui/ and vboard in tools/vboard/.
std::string find_vboard() {
  const wxString folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
  for (const wxString& candidate : {folder + "/vboard", folder + "/../tools/vboard/vboard"}) {
    std::string path(candidate.mb_str(*wxConvFileName));
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

// A path no other window shares: the runtime folder is the user's own.
std::string own_link_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && *runtime ? runtime
                                           : std::string(wxStandardPaths::Get().GetTempDir().mb_str(*wxConvFileName));
  return folder + "/zorvbasicw-" + std::to_string(getpid()) + "-board";
}

[[noreturn]] void exec_vboard(const std::string& program, const char* letter,
                              const std::string& link, int output) {
#ifdef __linux__
  // A window that dies without stopping its board takes the board along.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  int nothing = open("/dev/null", O_RDONLY);
  if (nothing >= 0) dup2(nothing, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  // The window's own descriptors (its port, the X connection) are not the board's.
  close_range(3, ~0U, 0);
  // The display window opens when the program draws: a game shows at once.
  // A board on a desk has no seed of its own to start RND from; the window's
  // board takes one from the clock (and tells it on standard error).
  const char* argv[] = {program.c_str(), "-b",       letter,   "--link", link.c_str(),
                        "--window",      "--seed", "random", nullptr};
  execv(program.c_str(), const_cast<char* const*>(argv));
  _exit(127);
}

}  // namespace

VirtualBoard::VirtualBoard(DisplayOutput on_display)
    : m_onDisplay(std::move(on_display)), m_linkPath(own_link_path()) {}

VirtualBoard::~VirtualBoard() { Stop(); }

bool VirtualBoard::Start(int board, std::string& error) {
  Stop();
  if (board < 1 || board > 4) {
    error = "no virtual board for board type " + std::to_string(board);
    return false;
  }
  const std::string program = find_vboard();
  if (program.empty()) {
    error = "vboard was not found beside zorvbasicw";
    return false;
  }
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    error = std::string("can't start vboard: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) exec_vboard(program, BOARD_LETTERS[board - 1], m_linkPath, pipe_ends[1]);
  close(pipe_ends[1]);
  if (pid < 0) {
    close(pipe_ends[0]);
    error = std::string("can't start vboard: ") + std::strerror(errno);
    return false;
  }
  m_pid = pid;
  m_output = pipe_ends[0];
  m_board = board;
  if (!AwaitDevice(error)) {
    Stop();
    return false;
  }
  fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
  m_source.reset(wxEventLoopBase::AddSourceForFD(m_output, &m_handler,
                                                 wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
  return true;
}

bool VirtualBoard::AwaitDevice(std::string& error) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd output = {m_output, POLLIN, 0};
    if (left.count() <= 0 || poll(&output, 1, static_cast<int>(left.count())) <= 0) {
      error = "vboard did not make its device in time";
      return false;
    }
    char buffer[256];
    ssize_t got = read(m_output, buffer, sizeof buffer);
    if (got <= 0) {
      error = "vboard ended at once (see its message on standard error)";
      return false;
    }
    line.append(buffer, static_cast<size_t>(got));
  }
  // Whatever followed the device line is already the display's.
  std::string display = line.substr(line.find('\n') + 1);
  if (!display.empty()) m_onDisplay(display.data(), display.size());
  return true;
}

void VirtualBoard::ReadDisplay() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t got = read(m_output, buffer.data(), buffer.size());
    if (got > 0) {
      m_onDisplay(buffer.data(), static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EOF: vboard ended; a dry pipe just waits for more.
    if (got == 0 || errno != EAGAIN) CloseOutput();
    return;
  }
}

bool VirtualBoard::Running() {
  if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
    m_pid = -1;
    m_board = 0;
  }
  return m_pid > 0;
}

void VirtualBoard::CloseOutput() {
  m_source.reset();
  if (m_output >= 0) close(m_output);
  m_output = -1;
}

void VirtualBoard::Stop() {
  CloseOutput();
  if (m_pid <= 0) return;
  // vboard removes its link when it is asked to stop; a board that does not
  // stop in time is killed.
  kill(m_pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
  while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_pid = -1;
  m_board = 0;
}
