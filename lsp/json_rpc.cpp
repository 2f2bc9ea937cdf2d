#include "json_rpc.h"

#include <cctype>
#include <cstdlib>

namespace lsp {

namespace {

// A header line without its CR LF (a bare LF is taken too). False at the end
// of the stream.
bool read_header_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool starts_with_ignoring_case(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The length a Content-Length header gives, or -1 when it is not a plain
// decimal number.
long content_length_of(const std::string& line) {
  const std::string name = "content-length:";
  size_t i = name.size();
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size()) return -1;
  long length = 0;
  for (; i < line.size(); ++i) {
    if (line[i] == ' ' || line[i] == '\t') break;
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
    if (length > 100000000L) return -1;  // more than any editor sends
    length = length * 10 + (line[i] - '0');
  }
  return length;
}

}  // namespace

ReadEnd read_message(std::istream& in, std::string& body) {
  long length = -1;
  bool any_line = false;
  std::string line;
  for (;;) {
    if (!read_header_line(in, line)) return ReadEnd::END;
    if (line.empty()) {
      if (!any_line) continue;  // blank lines between messages
      break;
    }
    any_line = true;
    if (starts_with_ignoring_case(line, "content-length:")) length = content_length_of(line);
  }
  if (length < 0) return ReadEnd::BAD_HEADER;
  body.assign(static_cast<size_t>(length), '\0');
  if (length > 0 && !in.read(&body[0], length)) return ReadEnd::END;
  return ReadEnd::MESSAGE;
}

std::string frame_message(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Status MessageWriter::write(const std::string& body) {
  const std::string framed = frame_message(body);
  if (std::fwrite(framed.data(), 1, framed.size(), out_) != framed.size() || std::fflush(out_) != 0)
    return Status::failure("cannot write to the client: the output was closed");
  return Status::success();
}

}  // namespace lsp
