// A scripted language-server client for the tests: starts the real server
// with pipes on its standard input and output, sends messages, and waits
// for the messages it answers with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lsptest {

using nlohmann::json;

class LspClient {
 public:
  explicit LspClient(const std::vector<std::string>& argv);
  ~LspClient();  // closes the pipes, kills the server if it still runs, and reaps it
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;

  // Raw bytes, for malformed input.
  void send_bytes(const std::string& bytes);
  void send(const json& message);
  void notify(const std::string& method, const json& params);
  // Sends a request and waits for its answer (the whole message: result or error).
  json request(const std::string& method, const json& params);
  // The first message from `from` on that satisfies `wanted`; fails the test
  // naming `what` when none comes within the ceiling.
  json wait_for(const std::function<bool(const json&)>& wanted, const std::string& what, size_t from = 0);
  // The next publishDiagnostics for `uri` after message number `from`.
  json diagnostics_for(const std::string& uri, size_t from);
  // Closes the server's input and waits for it to end; its exit status.
  int close_and_wait();
  const std::vector<json>& received() const { return received_; }
  // Bytes on standard output that were not part of a well-framed JSON message.
  const std::string& stray_output() const { return stray_; }

  // The standard start: initialize with the options, then initialized.
  json initialize(const json& options = json::object());

 private:
  bool read_more(int timeout_ms);
  void take_messages();
  int pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  int next_id_ = 1;
  std::string pending_;
  std::string stray_;
  std::vector<json> received_;
};

std::string file_uri(const std::string& path);

}  // namespace lsptest
