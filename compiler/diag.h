// The error reporters. Each makes one report as a Diagnostic record and
// abandons the compilation by throwing it in a CompileAborted, which only
// compile_source catches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler.h"
#include "tracked.h"

struct CompileContext;
struct SourcePosition;

struct CompileAborted {
  Diagnostic diagnostic;
};

// An error at the current source position: message, file, line, source line, caret.
[[noreturn]] void compile_error(CompileContext& cx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// An error without a source position (files, memory, whole-function checks).
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same reports with one line more under them that points at the cause.
[[noreturn]] void compile_error_noting(CompileContext& cx, const DiagnosticNote& note, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void fatal_error_noting(const DiagnosticNote& note, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// An error without a source position with several notes under it.
[[noreturn]] void fatal_error_notes(const std::vector<DiagnosticNote>& notes, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// An error at the current source position with several notes under it.
[[noreturn]] void compile_error_notes(CompileContext& cx, const std::vector<DiagnosticNote>& notes,
                                      const char* format, ...) __attribute__((format(printf, 3, 4)));

// A note without a position: its text, without indent and line feed.
DiagnosticNote plain_note(const std::string& text);
// "the IF is in file 'x.bas', line 3", for what = "IF", with that position.
DiagnosticNote position_note(const std::string& what, const SourcePosition& at);

// What the owners of a finished compilation's records forgot to free: a
// warning "memory leak of N bytes", one note "TAG SIZE" per live block.
Diagnostic leak_warning(const Arena& arena);

// The column in characters of a byte column of line (UTF-8: continuation
// bytes do not start a character). A view, so that the scanner's line buffer
// is counted where it stands.
int character_column(std::string_view line, int byte_column);
