#include "message.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t HELD_MAX = 64 * 1024;

int open_batches = 0;
std::string held;  // standard output's text of the open batches
std::string output_failure;  // the reason the first failed write to standard output gave

// A failure is kept for the program's end, which decides what it means:
// the text is lost either way.
void write_stdout(const char* text, size_t length) {
  errno = 0;
  const bool written = fwrite(text, 1, length, stdout) == length;
  const bool flushed = fflush(stdout) == 0;
  if ((!written || !flushed) && output_failure.empty())
    output_failure = errno ? std::strerror(errno) : "a write failed";
}

void send_held() {
  if (held.empty()) return;
  write_stdout(held.data(), held.size());
  held.clear();
}

void stdout_sink(const char* text, size_t length) {
  if (open_batches == 0) {
    write_stdout(text, length);
    return;
  }
  held.append(text, length);
  if (held.size() >= HELD_MAX) send_held();
}

MessageSink current_sink = stdout_sink;  // never empty

}  // namespace

MessageBatch::MessageBatch() { ++open_batches; }

MessageBatch::~MessageBatch() {
  if (--open_batches == 0) send_held();
}

const std::string& message_output_failure() { return output_failure; }

void message_set_sink(MessageSink sink) {
  send_held();
  current_sink = sink ? std::move(sink) : MessageSink(stdout_sink);
}

void message_vprintf(const char* format, va_list args) {
  // Most messages fit the small buffer; a longer one is formatted again into
  // a string sized for it, so no message is ever cut.
  char small[256];
  va_list first;
  va_copy(first, args);
  int length = vsnprintf(small, sizeof small, format, first);
  va_end(first);
  if (length <= 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    current_sink(small, static_cast<size_t>(length));
    return;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  current_sink(text.data(), static_cast<size_t>(length));
}

void message_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message_vprintf(format, args);
  va_end(args);
}

void message_write(const char* text, size_t length) {
  if (length > 0) current_sink(text, length);
}

void message_putc(int c) {
  char ch = static_cast<char>(c);
  current_sink(&ch, 1);
}
