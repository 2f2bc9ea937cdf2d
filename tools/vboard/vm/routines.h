// The built-in routines every program may call and the two runtime libraries,
// found by routine number (a CALL of the odd value 2n+1 runs routine n).
#pragma once

#include "machine.h"

// The most arguments a routine takes.
constexpr unsigned ROUTINE_ARGUMENTS_MAX = 5;

struct Routine {
  const char* name;
  const char* arguments;  // one letter per argument: i integer, s string, I/B integer/byte array
  bool has_result;
  Value (*run)(Machine& machine, const Value* args);
};

// The routine with that number for the image's target, or nullptr.
const Routine* find_routine(int target, int number);
