/*
 * Turns a printf-style message into a Diagnostic and throws it in a CompileAborted, so no reporter
 * returns to its caller. The text is formatted first and split into message and notes; the
 * compile_ reporters then read the position from the scanner's current state, and the caller's
 * notes go in last. Because the position is taken when the error is raised, a reporter has to be
 * called while the offending token is still the scanner's current one. The note builders and the
 * column count serve other code as well.
 */
#include "diag.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "context.h"
#include "scanner.h"

namespace {

// Formats twice: once without a buffer to learn the length, once into a string of that size. The
// first pass uses up its argument list, hence the copy. An empty result and a formatting failure
// both give "".
std::string formatted(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  // One byte more than the text, because vsnprintf also writes a terminating zero: "abc" needs 4
  // bytes, and the resize brings the string back to 3.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

// A message of several lines keeps its first as the message; the others
// (indented by two) are notes the console prints above the position.
Diagnostic error_from(const char* format, va_list args) {
  Diagnostic report;
  std::string text = formatted(format, args);
  size_t end = text.find('\n');
  report.message = text.substr(0, end);
  // "a\n  b\nc" gives the message "a" and the notes "b" and "c". The last piece has no line feed
  // after it, so end becomes npos and the loop stops once that piece is stored.
  while (end != std::string::npos) {
    size_t start = end + 1;
    end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.compare(0, 2, "  ") == 0) line.erase(0, 2);
    DiagnosticNote note = plain_note(line);
    note.above_position = true;
    report.notes.push_back(note);
  }
  return report;
}

// A note of several lines (one per place, say) is several notes.
void add_note(Diagnostic& report, const DiagnosticNote& note) {
  // A note with a file stays whole even when it has several lines, since the pieces made by
  // plain_note carry text alone and would lose the position.
  if (!note.file.empty() || note.message.find('\n') == std::string::npos) {
    report.notes.push_back(note);
    return;
  }
  size_t start = 0;
  for (size_t end; (end = note.message.find('\n', start)) != std::string::npos; start = end + 1)
    report.notes.push_back(plain_note(note.message.substr(start, end - start)));
  report.notes.push_back(plain_note(note.message.substr(start)));
}

void add_position(const CompileContext& cx, Diagnostic& report) {
  const SourceFile* file = cx.scanner.source;
  // Without an open source the file stays empty, which the renderers take as "no position".
  if (!file) return;
  report.file = file->path;
  report.line = file->line_number;
  report.source_line = file->line;
  // Bytes within the piece of the line held in source_line: the console's caret is placed by this,
  // while column counts characters.
  report.byte_column = cx.scanner.token_column;
  // Columns count from the start of the file's line, also in a later piece of a long line.
  report.column = file->piece_start + character_column(report.source_line, cx.scanner.token_column);
  if (cx.scanner.token_end_column > cx.scanner.token_column)
    report.end_column = file->piece_start + character_column(report.source_line, cx.scanner.token_end_column);
  if (file->continues_line)
    report.notes.push_back(plain_note("(this part of line " + std::to_string(file->line_number) +
                                      " lies past character " + std::to_string(file->piece_start) + ")"));
}

}  // namespace

void compile_error(CompileContext& cx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CompileAborted aborted{error_from(format, args)};
  va_end(args);
  add_position(cx, aborted.diagnostic);
  throw aborted;
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CompileAborted aborted{error_from(format, args)};
  va_end(args);
  throw aborted;
}

void compile_error_noting(CompileContext& cx, const DiagnosticNote& note, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CompileAborted aborted{error_from(format, args)};
  va_end(args);
  add_position(cx, aborted.diagnostic);
  // Added after the position, so a remark about a continued line comes before the caller's note.
  add_note(aborted.diagnostic, note);
  throw aborted;
}

void compile_error_notes(CompileContext& cx, const std::vector<DiagnosticNote>& notes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CompileAborted aborted{error_from(format, args)};
  va_end(args);
  add_position(cx, aborted.diagnostic);
  for (const DiagnosticNote& note : notes) add_note(aborted.diagnostic, note);
  throw aborted;
}

// The notes are stored as given, without add_note, so one with several lines stays a single note.
void fatal_error_notes(const std::vector<DiagnosticNote>& notes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CompileAborted aborted{error_from(format, args)};
  va_end(args);
  for (const DiagnosticNote& note : notes) aborted.diagnostic.notes.push_back(note);
  throw aborted;
}

void fatal_error_noting(const DiagnosticNote& note, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CompileAborted aborted{error_from(format, args)};
  va_end(args);
  add_note(aborted.diagnostic, note);
  throw aborted;
}

DiagnosticNote plain_note(const std::string& text) {
  DiagnosticNote note;
  note.message = text;
  return note;
}

DiagnosticNote position_note(const std::string& what, const SourcePosition& at) {
  DiagnosticNote note;
  note.message = "the " + what + " is in file '" + at.path + "', line " + std::to_string(at.line);
  note.file = at.path;
  note.line = at.line;
  note.column = at.column;
  return note;
}

// Both columns start at 1. In a line of the bytes C3 A9 3D, byte column 3 is character column 2:
// C3 counts, A9 is a continuation byte and does not. Positions past the end of the line count one
// each.
int character_column(std::string_view line, int byte_column) {
  int column = 1;
  for (int i = 0; i + 1 < byte_column; ++i)
    if (i >= static_cast<int>(line.size()) || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  return column;
}
