// The two error reporters. Each prints one report through the message output
// and abandons the compilation by throwing CompileAborted, which only
// compile_file catches.
#pragma once

struct CompileContext;

struct CompileAborted {};

// An error at the current source position: message, file, line, source line, caret.
[[noreturn]] void compile_error(CompileContext& cx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// An error without a source position (files, memory, whole-function checks).
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
