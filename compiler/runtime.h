// What the compiler knows of the board's runtime: the built-in routines every
// program has, the two runtime libraries OPTION target selects, and the
// OPTION statement with its heap setting.
#pragma once

#include <vector>

struct CompileContext;

enum TargetRuntime : int {
  TARGET_NONE = 0,
  TARGET_KVX = 1,
  TARGET_ZORVANDEL = 2,
};

void declare_builtin_routines(CompileContext& cx);
// The OPTION statement, after its keyword.
void compile_option(CompileContext& cx);
// "kvx" or "zorvandel", any case; anything else is reported.
void set_target(CompileContext& cx, const char* name);
// Heap bytes and handles from text such as "2048" or "2048:10".
void set_heap(CompileContext& cx, const char* text);
// The defaults for a program that gave no OPTION heap.
void apply_heap_defaults(CompileContext& cx);

// The tables as data, for tools that describe the routines (the language
// server's hover and completion). Signature letters as add_routine takes them.
struct RuntimeRoutine {
  const char* name;
  const char* args;    // "i" INTEGER, "b" BYTE, "s" STRING, "I" INTEGER array, "B" BYTE array
  const char* result;  // "" for a subroutine
  int number;
};
struct RuntimeConstant {
  const char* name;
  int value;
};
// TARGET_NONE: the built-in routines every program has; otherwise the
// routines OPTION target declares for that runtime.
std::vector<RuntimeRoutine> runtime_routines(TargetRuntime target);
std::vector<RuntimeConstant> runtime_constants(TargetRuntime target);
