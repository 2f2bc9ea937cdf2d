/*
 * Runs a language server as a child process on two pipes and exchanges framed JSON with it. Writes
 * go straight down the input pipe, while replies are read only when a caller waits: the bytes
 * gather in pending_, and whole messages move from there into received_, which only grows. An
 * index into received_ therefore stays valid, and a caller takes its size before sending to look
 * only at what comes afterwards. There is no locking, so one thread must drive a client.
 */
#include "lsp_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "process.h"

namespace lsptest {

namespace {

// The test support's generous ceiling: nothing waits for this long unless
// the awaited message never comes.
constexpr int CEILING_MS = testsupport::PATIENCE_MS;

}  // namespace

std::string file_uri(const std::string& path) { return "file://" + path; }

// Each side closes the pipe ends it does not use: the server would never see its input end while
// it held a copy of the write end, and read_more would never see end of file while the test held
// the server's output end.
LspClient::LspClient(const std::vector<std::string>& argv) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffered output that fork
    // copied from the parent.
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_server_ = in_pipe[1];
  from_server_ = out_pipe[0];
  signal(SIGPIPE, SIG_IGN);  // a server that died shows as a failed wait, not a killed test
}

LspClient::~LspClient() {
  if (to_server_ >= 0) close(to_server_);
  if (from_server_ >= 0) close(from_server_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void LspClient::send_bytes(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(to_server_, bytes.data() + done, bytes.size() - done);
    if (written <= 0) {
      ADD_FAILURE() << "the server no longer reads its input";
      return;
    }
    done += static_cast<size_t>(written);
  }
}

void LspClient::send(const json& message) {
  const std::string body = message.dump();
  send_bytes("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void LspClient::notify(const std::string& method, const json& params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

json LspClient::request(const std::string& method, const json& params) {
  const int id = next_id_++;
  const size_t from = received_.size();
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  // An answer has the id but no method, so a request from the server that happens to use the same
  // number is not taken for it.
  return wait_for([id](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); },
                  "the answer to " + method, from);
}

json LspClient::initialize(const json& options) {
  const json answer = request("initialize", {{"processId", nullptr},
                                             {"rootUri", nullptr},
                                             {"capabilities", json::object()},
                                             {"initializationOptions", options}});
  notify("initialized", json::object());
  return answer;
}

bool LspClient::read_more(int timeout_ms) {
  pollfd fd{from_server_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  const ssize_t count = read(from_server_, buffer, sizeof buffer);
  if (count <= 0) return false;
  pending_.append(buffer, static_cast<size_t>(count));
  take_messages();
  return true;
}

// Cuts complete frames off the front of pending_ and leaves a partial one for the next read. For
// "Content-Length: 2", a blank line and {}, the header ends at 17, so the frame needs 17 + 4 + 2 =
// 23 bytes.
void LspClient::take_messages() {
  for (;;) {
    const size_t header_end = pending_.find("\r\n\r\n");
    if (header_end == std::string::npos) return;
    const std::string header = pending_.substr(0, header_end);
    const std::string name = "Content-Length: ";
    if (header.compare(0, name.size(), name) != 0) {
      stray_ += pending_;
      pending_.clear();
      return;
    }
    const size_t length = std::stoul(header.substr(name.size()));
    if (pending_.size() < header_end + 4 + length) return;
    const std::string body = pending_.substr(header_end + 4, length);
    pending_.erase(0, header_end + 4 + length);
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) stray_ += body;
    else received_.push_back(message);
  }
}

json LspClient::wait_for(const std::function<bool(const json&)>& wanted, const std::string& what, size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CEILING_MS);
  // next outlives each read, so messages that had already come are tested first and none is tested
  // twice; the deadline covers the whole wait, not each read.
  for (size_t next = from;;) {
    for (; next < received_.size(); ++next)
      if (wanted(received_[next])) return received_[next];
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_more(static_cast<int>(left.count()))) break;
  }
  ADD_FAILURE() << "no message came: waited for " << what;
  return json();
}

json LspClient::diagnostics_for(const std::string& uri, size_t from) {
  return wait_for(
      [&uri](const json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri;
      },
      "diagnostics for " + uri, from)["params"]["diagnostics"];
}

// Drains the output before waiting, since a server blocked on a full pipe could not end. A death
// by signal comes back as 128 plus its number, for example 137 for SIGKILL (9).
int LspClient::close_and_wait() {
  close(to_server_);
  to_server_ = -1;
  while (read_more(CEILING_MS)) {
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CEILING_MS);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the server did not end after its input closed";
      return -1;
    }
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);  // poll for the child's end; no signal handler is ours to install
  }
  // The child is reaped, so the destructor must not signal a number the system may have given to
  // another process.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace lsptest
