// The two renderings of a report: the console's text and one JSON line.
#include <string>

#include "compiler.h"

namespace {

// ERROR leaves the switch for the shared return, which also answers for a value outside the
// enumeration. With no default label, a compiler can warn about a severity that is added but not
// handled.
const char* severity_word(Severity severity) {
  switch (severity) {
    case Severity::WARNING: return "warning";
    case Severity::NOTE: return "note";
    case Severity::ERROR: break;
  }
  return "error";
}

// The blanks before the caret: a tab of the source line stays a tab, so the
// caret lands under the same character wherever the terminal puts tab stops.
std::string caret_indent(const std::string& line, int column) {
  // The column starts at 1, so column 5 gives four characters, and 0 or 1 gives none.
  std::string indent;
  for (int i = 0; i + 1 < column; ++i)
    indent += i < static_cast<int>(line.size()) && line[i] == '\t' ? '\t' : ' ';
  return indent;
}

// Called twice for a report, once with each value of the flag, so a note is printed exactly once
// and the stored order holds within each group.
void render_notes(std::string& out, const Diagnostic& diagnostic, bool above_position) {
  for (const DiagnosticNote& note : diagnostic.notes)
    if (note.above_position == above_position) out += "  " + note.message + "\n";
}

// The length of the UTF-8 sequence that starts at text[at], or 0 when the
// bytes there are no valid sequence.
size_t utf8_length(const std::string& text, size_t at) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  // The high bits of the first byte tell the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte such as 0xA9 matches no pattern and gives 0.
  size_t length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3 : (first >> 3) == 0x1E ? 4 : 0;
  // Must come before the loop, which would otherwise read past the end of a text cut off in the
  // middle of a character.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

// A JSON string; a byte that is no part of valid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (c >= 0x80) {
      const size_t length = utf8_length(text, at);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        // Moves on by one byte only, so whatever follows is examined afresh: the bytes C3 41 give
        // the replacement character and then "A".
        ++at;
        continue;
      }
      out.append(text, at, length);
      // The whole sequence is already passed here, so continue skips the shared step of one byte
      // at the bottom.
      at += length;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  out += '"';
}

// The name is written without escaping, so it has to be plain text such as the literals used
// below; the value may hold any bytes.
void append_field(std::string& out, const char* name, const std::string& value) {
  out += '"';
  out += name;
  out += "\":";
  append_json_string(out, value);
}

void append_field(std::string& out, const char* name, int value) {
  out += '"';
  out += name;
  out += "\":";
  out += std::to_string(value);
}

// "FILE:LINE:COLUMN: ", or "" for no position.
std::string gcc_position(const std::string& file, int line, int column) {
  if (file.empty() || line <= 0) return "";
  return file + ":" + std::to_string(line) + ":" + std::to_string(column > 0 ? column : 1) + ": ";
}

}  // namespace

// The source line and the caret line start with the same four blanks, so the caret's offset
// depends on caret_indent alone. Notes flagged above_position come before the file line, the
// others after the caret.
std::string render_diagnostic(const Diagnostic& diagnostic) {
  std::string out = std::string(severity_word(diagnostic.severity)) + ": " + diagnostic.message + "\n";
  render_notes(out, diagnostic, true);
  if (!diagnostic.file.empty()) {
    out += "  file '" + diagnostic.file + "', line " + std::to_string(diagnostic.line) + "\n";
    out += "    " + diagnostic.source_line + "\n";
    out += "    " + caret_indent(diagnostic.source_line, diagnostic.byte_column) + "^\n";
  }
  render_notes(out, diagnostic, false);
  return out;
}

// The result stays on one line because line feeds inside texts are escaped, and it ends without a
// line feed. Every field is present in every report: one without a position has an empty file, one
// without notes an empty array.
std::string diagnostic_json(const Diagnostic& diagnostic) {
  std::string out = "{";
  append_field(out, "severity", severity_word(diagnostic.severity));
  out += ',';
  append_field(out, "message", diagnostic.message);
  out += ',';
  append_field(out, "file", diagnostic.file);
  out += ',';
  append_field(out, "line", diagnostic.line);
  out += ',';
  append_field(out, "column", diagnostic.column);
  out += ',';
  append_field(out, "end_column", diagnostic.end_column);
  out += ",\"notes\":[";
  for (size_t i = 0; i < diagnostic.notes.size(); ++i) {
    const DiagnosticNote& note = diagnostic.notes[i];
    if (i > 0) out += ',';
    out += '{';
    append_field(out, "message", note.message);
    out += ',';
    append_field(out, "file", note.file);
    out += ',';
    append_field(out, "line", note.line);
    out += ',';
    append_field(out, "column", note.column);
    out += '}';
  }
  out += "]}";
  return out;
}

// A report without a position borrows that of the first note that has one, so the main line can
// still lead somewhere.
std::string diagnostic_gcc(const Diagnostic& diagnostic) {
  std::string position = gcc_position(diagnostic.file, diagnostic.line, diagnostic.column);
  // Once a position is found the test fails for the later notes, so the first one wins.
  for (const DiagnosticNote& note : diagnostic.notes)
    if (position.empty()) position = gcc_position(note.file, note.line, note.column);
  std::string out = position + severity_word(diagnostic.severity) + ": " + diagnostic.message + "\n";
  for (const DiagnosticNote& note : diagnostic.notes) {
    std::string at = gcc_position(note.file, note.line, note.column);
    // A note without a place of its own repeats the report's: under "x.bas:3:5: error: ..." it
    // starts with "x.bas:3:5: note: ". If neither has one, the line begins with "note: ".
    out += (at.empty() ? position : at) + "note: " + note.message + "\n";
  }
  return out;
}
