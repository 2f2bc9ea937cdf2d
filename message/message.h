// Message output: every user-visible text of the compiler and the download
// protocols leaves through here. The console program keeps the default sink
// (standard output); the windowed program installs one that feeds its terminal.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>

// Receives each piece of message text; the text is not zero-terminated.
using MessageSink = std::function<void(const char* text, size_t length)>;

// Installs a sink (an object's, say); a null sink restores standard output.
void message_set_sink(MessageSink sink);

// While a batch is open (a compilation opens one), standard output keeps
// the text and writes it in large pieces: when much is held, when the sink
// is replaced, and when the outermost batch ends. Other sinks get every
// piece at once either way; outside a batch each message leaves at once.
class MessageBatch {
 public:
  MessageBatch();
  ~MessageBatch();
  MessageBatch(const MessageBatch&) = delete;
  MessageBatch& operator=(const MessageBatch&) = delete;
};

// "" while every text the default sink wrote reached standard output; else
// the system's reason for the first that did not.
const std::string& message_output_failure();

void message_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void message_vprintf(const char* format, va_list args);
void message_putc(int c);
// The text as it stands, without formatting.
void message_write(const char* text, size_t length);
