/*
 * Keeps the text of open documents and translates between positions given as a line and a UTF-16
 * column and byte offsets into UTF-8 text. A document stores its text with an index of line
 * starts; replacing or editing the text rebuilds that index, and position lookups rely on the two
 * matching. Columns are converted by walking the line one UTF-8 sequence at a time. The store keys
 * documents by their URI string, while lookup by path decodes and normalizes each URI until one
 * matches.
 */
#include "document.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace lsp {

namespace {

// The length of the UTF-8 sequence that starts with this byte and is whole
// in text from `at`; 1 for a byte that does not start a valid sequence.
size_t sequence_length(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  // Continuation bytes (0x80 to 0xBF) match no branch and keep length 1. Leads from 0xF8 up fall
  // into the three-byte branch, so the next check has to reject them.
  if (lead >= 0xF0 && lead < 0xF8) length = 4;
  else if (lead >= 0xE0) length = 3;
  else if (lead >= 0xC0) length = 2;
  if (lead >= 0xF8 || at + length > text.size()) return 1;
  // A broken sequence counts as single bytes, so callers still advance by at least one byte on
  // malformed text.
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// Characters above the basic plane take two UTF-16 units.
int units_of_sequence(size_t length) { return length == 4 ? 2 : 1; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int utf16_units(const std::string& text, size_t bytes) {
  int units = 0;
  for (size_t at = 0; at < bytes && at < text.size();) {
    const size_t length = sequence_length(text, at);
    units += units_of_sequence(length);
    at += length;
  }
  return units;
}

// Inverse of utf16_units, rounding down: a column inside a surrogate pair gives the start of that
// character. For "a😀b", 2 units give byte 1 and 3 units give byte 5. Columns past the end give the
// text's size.
size_t bytes_for_units(const std::string& text, int units) {
  size_t at = 0;
  int counted = 0;
  while (at < text.size()) {
    const size_t length = sequence_length(text, at);
    if (counted + units_of_sequence(length) > units) break;
    counted += units_of_sequence(length);
    at += length;
  }
  return at;
}

void Document::replace(std::string text, int version) {
  text_ = std::move(text);
  version_ = version;
  index_lines();
}

void Document::index_lines() {
  // The first line starts at 0 even in empty text. "a\nb\n" gives starts 0, 2 and 4, the last
  // being an empty line.
  line_starts_.assign(1, 0);
  for (size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') line_starts_.push_back(i + 1);
}

std::string Document::line_text(int line) const {
  if (line < 0 || line >= line_count()) return "";
  const size_t start = line_starts_[static_cast<size_t>(line)];
  // The next line's start minus one leaves out the line feed; the last line has none and runs to
  // the end of the text.
  size_t end = line + 1 < line_count() ? line_starts_[static_cast<size_t>(line) + 1] - 1 : text_.size();
  if (end > start && text_[end - 1] == '\r') --end;
  return text_.substr(start, end - start);
}

// The column just after the last character counts as inside, since a cursor or a range end can
// stand there.
bool Document::contains(Position position) const {
  if (position.line < 0 || position.line >= line_count() || position.character < 0) return false;
  const std::string line = line_text(position.line);
  return position.character <= utf16_units(line, line.size());
}

int Document::byte_column(Position position) const {
  if (position.line < 0 || position.line >= line_count()) return 0;
  return static_cast<int>(bytes_for_units(line_text(position.line), std::max(position.character, 0)));
}

// Out-of-range positions are clamped: a negative line to the start of the text, a line past the
// last to its end, and a column past the line's end to just before its line break.
size_t Document::offset_of(Position position) const {
  if (position.line < 0) return 0;
  if (position.line >= line_count()) return text_.size();
  return line_starts_[static_cast<size_t>(position.line)] + static_cast<size_t>(byte_column(position));
}

int Document::utf16_column(int line, int byte_column) const {
  return utf16_units(line_text(line), static_cast<size_t>(std::max(byte_column, 0)));
}

void Document::edit(Position start, Position end, const std::string& new_text, int version) {
  // Both offsets must be taken before the text changes, because the line index still describes the
  // old text.
  size_t from = offset_of(start);
  size_t to = offset_of(end);
  if (to < from) std::swap(from, to);
  text_.replace(from, to - from, new_text);
  version_ = version;
  index_lines();
}

std::string path_from_uri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return "";
  std::string encoded = uri.substr(scheme.size());
  // file://host/path: only the local host has paths of ours.
  const size_t slash = encoded.find('/');
  if (slash == std::string::npos) return "";
  encoded = encoded.substr(slash);
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // A percent sign without two hex digits after it is kept literally; "%20" becomes 2 * 16 + 0 =
    // 32, a space.
    if (encoded[i] == '%' && i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 &&
        hex_value(encoded[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
      i += 2;
    } else {
      path += encoded[i];
    }
  }
  return path;
}

std::string uri_from_path(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The unsigned type keeps bytes from 0x80 up non-negative, as isalnum and the index c >> 4
  // require; "é" becomes %C3%A9.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::string normal_path(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // Normalizing is purely lexical: "." and ".." are folded without resolving symbolic links, and
  // the file need not exist.
  return absolute.lexically_normal().string();
}

Document* DocumentStore::find(const std::string& uri) {
  auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

const Document* DocumentStore::find(const std::string& uri) const {
  auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second;
}

const Document* DocumentStore::find_path(const std::string& path) const {
  const std::string wanted = normal_path(path);
  for (const auto& entry : documents_)
    if (normal_path(path_from_uri(entry.first)) == wanted) return &entry.second;
  return nullptr;
}

// Opening a URI that is already present replaces its text and version in the same entry.
Document& DocumentStore::open(const std::string& uri, std::string text, int version) {
  Document& document = documents_[uri];
  document.replace(std::move(text), version);
  return document;
}

// Pointers and references to this document obtained earlier dangle after the erase; an unknown URI
// is ignored.
void DocumentStore::close(const std::string& uri) { documents_.erase(uri); }

std::vector<std::string> DocumentStore::uris() const {
  std::vector<std::string> uris;
  for (const auto& entry : documents_) uris.push_back(entry.first);
  return uris;
}

}  // namespace lsp
