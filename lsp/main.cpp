// zorvbasic-lsp: the language server for the kit's BASIC, spoken over
// standard input and output.
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "json_rpc.h"
#include "protocol_stream.h"
#include "server.h"
#include "version.h"

namespace {

// Messages read from standard input by a thread of their own, so that the
// server sees whether a newer message waits before it compiles.
class MessageQueue {
 public:
  struct Item {
    lsp::ReadEnd end;
    std::string body;
  };
  void push(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    ready_.notify_one();
  }
  // The next item; without `wait`, false at once when none waits.
  bool pop(Item& item, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) ready_.wait(lock, [this] { return !items_.empty(); });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Item> items_;
};

void read_messages(MessageQueue& queue) {
  for (;;) {
    MessageQueue::Item item;
    item.end = lsp::read_message(std::cin, item.body);
    const bool ended = item.end == lsp::ReadEnd::END;
    queue.push(std::move(item));
    if (ended) return;
  }
}

int usage(FILE* to, int status) {
  std::fputs("usage: zorvbasic-lsp [--stdio]\n"
             "The language server of the kit's BASIC: an editor starts it and speaks the\n"
             "language server protocol with it over standard input and output.\n"
             "  -h, --help     this text\n"
             "  --version      the kit's version\n",
             to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) return usage(stdout, 0);
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("zorvbasic-lsp %s\n", ZORV_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--stdio") != 0) {
      std::fprintf(stderr, "zorvbasic-lsp: unknown option %s\n", argv[i]);
      return usage(stderr, 2);
    }
  }
  // Standard output carries the protocol alone: the protocol gets its own
  // descriptor, and anything else written to standard output goes to the error output.
  FILE* protocol = lsp::take_protocol_output();
  if (!protocol) {
    std::fprintf(stderr, "zorvbasic-lsp: cannot set up standard output: %s\n", std::strerror(errno));
    return 1;
  }
  lsp::MessageWriter writer(protocol);
  lsp::Server server(writer);
  MessageQueue queue;
  std::thread reader(read_messages, std::ref(queue));
  reader.detach();  // it ends with the input; the process may end first after "exit"
  int status = 1;
  for (;;) {
    MessageQueue::Item item;
    if (!queue.pop(item, !server.has_work())) {
      server.do_work();
      continue;
    }
    if (item.end == lsp::ReadEnd::END) break;
    if (item.end == lsp::ReadEnd::BAD_HEADER) server.handle_bad_header();
    else server.handle(item.body);
    if (server.finished()) {
      status = server.exit_code();
      break;
    }
  }
  std::fclose(protocol);
  std::_Exit(status);  // the reader may still wait on standard input
}
