// JSON-RPC messages framed by Content-Length headers, as the language server
// protocol carries them over a byte stream.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include "status.h"

namespace lsp {

// One framed message read from a stream.
enum class ReadEnd {
  MESSAGE,     // `body` holds a message's bytes
  BAD_HEADER,  // a header block without a usable Content-Length; it was skipped
  END,         // the stream ended (between messages or inside one)
};

// Reads the next header block and the body it announces. Headers other than
// Content-Length are read and ignored.
ReadEnd read_message(std::istream& in, std::string& body);

// The framed form of one message body.
std::string frame_message(const std::string& body);

// Writes framed messages to one descriptor, whole or not at all from the
// reader's view (one write call sequence per message, flushed at once).
class MessageWriter {
 public:
  explicit MessageWriter(FILE* out) : out_(out) {}
  Status write(const std::string& body);

 private:
  FILE* out_;
};

}  // namespace lsp
