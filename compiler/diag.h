// The two error reporters. Each prints one report through the message output
// and abandons the compilation by throwing CompileAborted, which only
// compile_file catches.
#pragma once

#include <string>

struct CompileContext;
struct SourcePosition;

struct CompileAborted {};

// An error at the current source position: message, file, line, source line, caret.
[[noreturn]] void compile_error(CompileContext& cx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// An error without a source position (files, memory, whole-function checks).
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same reports with one line more under them that points at the cause:
// note is that line's text, without its indent and line feed.
[[noreturn]] void compile_error_noting(CompileContext& cx, const std::string& note, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void fatal_error_noting(const std::string& note, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// "the IF is in file 'x.bas', line 3", for what = "IF".
std::string position_note(const std::string& what, const SourcePosition& at);
