#include "diag.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "context.h"
#include "message.h"
#include "scanner.h"

namespace {

void print_message_line(const char* format, va_list args) {
  message_printf("error: ");
  message_vprintf(format, args);
  message_putc('\n');
}

// The blanks before the caret: a tab of the source line stays a tab, so the
// caret lands under the same character wherever the terminal puts tab stops.
std::string caret_indent(const char* line, int column) {
  std::string indent;
  int length = static_cast<int>(std::strlen(line));
  for (int i = 0; i + 1 < column; ++i) indent += i < length && line[i] == '\t' ? '\t' : ' ';
  return indent;
}

void print_position(const CompileContext& cx) {
  if (const SourceFile* file = cx.source) {
    message_printf("  file '%s', line %d\n", file->path, file->line_number);
    message_printf("    %s\n", file->line);
    message_printf("    %s^\n", caret_indent(file->line, cx.token_column).c_str());
    if (file->continues_line)
      message_printf("  (this part of line %d lies past character %d)\n", file->line_number,
                     file->piece_start);
  }
}

void print_note(const std::string& note) { message_printf("  %s\n", note.c_str()); }

}  // namespace

void compile_error(CompileContext& cx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message_line(format, args);
  va_end(args);
  print_position(cx);
  throw CompileAborted();
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message_line(format, args);
  va_end(args);
  throw CompileAborted();
}

void compile_error_noting(CompileContext& cx, const std::string& note, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message_line(format, args);
  va_end(args);
  print_position(cx);
  print_note(note);
  throw CompileAborted();
}

void fatal_error_noting(const std::string& note, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_message_line(format, args);
  va_end(args);
  print_note(note);
  throw CompileAborted();
}

std::string position_note(const std::string& what, const SourcePosition& at) {
  return "the " + what + " is in file '" + at.path + "', line " + std::to_string(at.line);
}
