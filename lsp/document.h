// The texts the editor has open, as the editor has them: positions in the
// protocol's terms (0-based lines, UTF-16 code units) and the compiler's
// (1-based lines, 1-based byte columns).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lsp {

struct Position {
  int line = 0;       // 0-based
  int character = 0;  // UTF-16 code units from the line's start
};

class Document {
 public:
  Document() = default;
  Document(std::string text, int version) { replace(std::move(text), version); }

  const std::string& text() const { return text_; }
  int version() const { return version_; }
  int line_count() const { return static_cast<int>(line_starts_.size()); }
  // The text of a 0-based line without its line end; "" past the end.
  std::string line_text(int line) const;

  void replace(std::string text, int version);
  // Replaces the text between two positions (clamped into the text, as the
  // protocol asks for positions past a line's end).
  void edit(Position start, Position end, const std::string& new_text, int version);

  // False for a position outside the text: a line past the last, or a
  // character past the line's end.
  bool contains(Position position) const;
  // The byte offset in the whole text of a position, clamped into the text.
  size_t offset_of(Position position) const;
  // The 0-based byte column of a position within its line (clamped).
  int byte_column(Position position) const;
  // The UTF-16 column of a 0-based byte column of a 0-based line.
  int utf16_column(int line, int byte_column) const;

 private:
  void index_lines();
  std::string text_;
  int version_ = 0;
  std::vector<size_t> line_starts_{0};
};

// UTF-16 code units of the first `bytes` bytes of a UTF-8 text (a byte that
// does not start a valid sequence counts as one unit).
int utf16_units(const std::string& text, size_t bytes);
// The byte count of the longest prefix of `text` that has at most `units` UTF-16 units.
size_t bytes_for_units(const std::string& text, int units);

// file: URIs and paths.
std::string path_from_uri(const std::string& uri);
std::string uri_from_path(const std::string& path);
// A path made absolute and free of "." and ".." parts, for comparing names.
std::string normal_path(const std::string& path);

// The open documents by URI.
class DocumentStore {
 public:
  Document* find(const std::string& uri);
  const Document* find(const std::string& uri) const;
  // The document whose file is this path, if one is open.
  const Document* find_path(const std::string& path) const;
  Document& open(const std::string& uri, std::string text, int version);
  void close(const std::string& uri);
  std::vector<std::string> uris() const;

 private:
  std::map<std::string, Document> documents_;
};

}  // namespace lsp
