#include "message.h"

#include <cstdio>
#include <string>

namespace {

void stdout_sink(const char* text, size_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
}

MessageSink current_sink = stdout_sink;

}  // namespace

void message_set_sink(MessageSink sink) { current_sink = sink ? sink : stdout_sink; }

void message_vprintf(const char* format, va_list args) {
  // Formatted into a string sized for the result, so no message is ever cut.
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return;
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

void message_putc(int c) {
  char ch = static_cast<char>(c);
  current_sink(&ch, 1);
}
