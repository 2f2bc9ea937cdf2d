#include "diag.h"

#include <cstdarg>

#include "context.h"
#include "message.h"
#include "scanner.h"

namespace {

void print_message_line(const char* format, va_list args) {
  message_printf("error: ");
  message_vprintf(format, args);
  message_putc('\n');
}

void print_position(const CompileContext& cx) {
  if (const SourceFile* file = cx.source) {
    message_printf("  file '%s', line %d\n", file->path, file->line_number);
    message_printf("    %s\n", file->line);
    message_printf("    %*s\n", cx.token_column, "^");
    if (file->continues_line)
      message_printf("  (the rest of line %d, which is longer than %d characters)\n",
                     file->first_piece_number, LINE_CHARS_MAX);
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
