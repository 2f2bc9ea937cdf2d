// The golden table of the board's instruction set and runtime routines
// (tests/instruction_set.txt), which the compiler's and the machine's tests
// each check their own tables against.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct GoldenInstruction {
  int code;
  std::string mnemonic, operand, pops, pushes;
};

struct GoldenRoutine {
  std::string library;  // builtin, kvx or zorvandel
  int number;
  std::string name, arguments, result;  // "" for no arguments or no result
};

struct InstructionSet {
  std::vector<GoldenInstruction> instructions;  // in code order
  std::vector<GoldenRoutine> routines;
};

// The table in the source tree; a line it cannot read fails the calling test.
InstructionSet golden_instruction_set();

}  // namespace testsupport
