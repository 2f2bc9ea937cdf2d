/*
 * Turns compiler places into protocol JSON. Two routes lead to byte_range, which clamps byte
 * columns to the line and has Document count them as UTF-16: range_json starts from character
 * columns, report_range from a byte column within a piece of the line, when the report has one.
 * protocol_diagnostic uses report_range for the report itself and location_json, which calls
 * range_json, for its notes. Lines and columns come in 1-based and go out 0-based.
 */
#include "ranges.h"

#include <algorithm>
#include <cctype>

#include "document.h"

namespace lsp {

namespace {

constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;
constexpr int SEVERITY_INFORMATION = 3;

int severity_of(Severity severity) {
  switch (severity) {
    case Severity::WARNING: return SEVERITY_WARNING;
    case Severity::NOTE: return SEVERITY_INFORMATION;
    // A severity without a case of its own is shown as an error.
    default: return SEVERITY_ERROR;
  }
}

json position_json(int line, int character) { return {{"line", line}, {"character", character}}; }

}  // namespace

bool is_name_char(char c) {
  // The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can be where
  // char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

size_t byte_of_character(const std::string& line, int characters) {
  // Counts only bytes that start a character: in "aéb", character 2 is at byte 3, as the é takes
  // two. A count past the end gives the line's size.
  size_t at = 0;
  for (int counted = 0; at < line.size(); ++at) {
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;  // inside a character
    if (counted++ == characters) break;
  }
  return at;
}

namespace {

// The range from a 0-based byte column of a 1-based line; with `end` below 0,
// the word that starts there, or one character.
json byte_range(const std::string& text, int line, int start, int end) {
  if (line <= 0) return {{"start", position_json(0, 0)}, {"end", position_json(0, 0)}};
  const Document document(text, 0);
  const int row = line - 1;
  const std::string line_text = document.line_text(row);
  const int length = static_cast<int>(line_text.size());
  start = std::min(std::max(start, 0), length);
  if (end < 0) {
    end = start;
    while (end < length && is_name_char(line_text[static_cast<size_t>(end)])) ++end;
    // No name starts here, so cover one whole character, however many bytes it takes. At the
    // line's end the range stays empty.
    if (end == start && end < length) end = start + static_cast<int>(byte_of_character(line_text.substr(static_cast<size_t>(start)), 1));
  }
  end = std::min(std::max(end, start), length);
  return {{"start", position_json(row, document.utf16_column(row, start))},
          {"end", position_json(row, document.utf16_column(row, end))}};
}

}  // namespace

json range_json(const std::string& text, int line, int column, int end_column) {
  const std::string line_text = Document(text, 0).line_text(line - 1);
  const int start = static_cast<int>(byte_of_character(line_text, std::max(column - 1, 0)));
  const int end = end_column > 0 ? static_cast<int>(byte_of_character(line_text, end_column - 1)) : -1;
  return byte_range(text, line, start, end);
}

// A report's place: its caret counts bytes of the piece of the line it shows
// (a line longer than the compiler's line buffer is read in pieces), so the
// piece is found in the line first.
json report_range(const std::string& text, const Diagnostic& diagnostic) {
  if (diagnostic.byte_column <= 0) return range_json(text, diagnostic.line, diagnostic.column, diagnostic.end_column);
  std::string piece = diagnostic.source_line;
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
  const std::string line_text = Document(text, 0).line_text(diagnostic.line - 1);
  size_t offset = piece.empty() ? 0 : line_text.find(piece);
  // A piece that the text no longer holds is taken to begin the line; byte_range clamps what runs
  // over.
  if (offset == std::string::npos) offset = 0;
  // With the piece at byte 200 and byte_column 5, start is 200 + 5 - 1 = 204.
  const int start = static_cast<int>(offset) + diagnostic.byte_column - 1;
  // Unlike the start, the end column counts characters of the piece, so it is converted before the
  // offset is added.
  const int end = diagnostic.end_column > 0
                      ? static_cast<int>(offset + byte_of_character(piece, diagnostic.end_column - 1))
                      : -1;
  return byte_range(text, diagnostic.line, start, end);
}

json location_json(const std::string& path, const std::string& text, const SourceSpan& span) {
  return {{"uri", uri_from_path(path)}, {"range", range_json(text, span.line, span.column, span.end_column)}};
}

json protocol_diagnostic(const Diagnostic& diagnostic, const std::string& text, const TextOfFile& text_of) {
  std::string message = diagnostic.message;
  json related = json::array();
  for (const DiagnosticNote& note : diagnostic.notes) {
    if (note.file.empty() || note.line <= 0) {
      message += "\n" + note.message;  // a cause without a place stays with the message
      continue;
    }
    const std::string path = normal_path(note.file);
    // End column 0 makes the range cover the word at the note's column.
    related.push_back({{"location", location_json(path, text_of(path), {note.file, note.line, note.column, 0})},
                       {"message", note.message}});
  }
  json result = {{"range", report_range(text, diagnostic)},
                 {"severity", severity_of(diagnostic.severity)},
                 {"source", "zorvbasic"},
                 {"message", message}};
  if (!related.empty()) result["relatedInformation"] = related;
  return result;
}

}  // namespace lsp
