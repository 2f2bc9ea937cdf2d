// What an editor shows of the board's runtime: each routine's signature with
// parameter names and a one-line description, the runtime's constants, and
// the language's keywords. Signatures come from the compiler's own tables.
#pragma once

#include <string>
#include <vector>

#include "runtime.h"

namespace lsp {

struct RoutineHelp {
  std::string name;
  std::vector<std::string> parameters;  // "x AS INTEGER", "map() AS BYTE", ...
  std::string result;                   // "INTEGER", "STRING", or "" for a subroutine
  std::string description;
  std::string signature() const;        // "FILLRECT(x AS INTEGER, ...)" [" AS INTEGER"]
};

struct ConstantHelp {
  std::string name;
  int value;
};

// The runtime a board code selects: "za"/"zp" Zorvandel, "ka"/"kp" KVX (any case).
TargetRuntime runtime_for_board(const std::string& board);
// The runtime an OPTION target line of the text selects, or TARGET_NONE.
TargetRuntime runtime_in_text(const std::string& text);

// The built-in routines and those of `target`.
std::vector<RoutineHelp> routines_for(TargetRuntime target);
std::vector<ConstantHelp> constants_for(TargetRuntime target);
// The routine of that name (any case), or null.
const RoutineHelp* find_routine(const std::vector<RoutineHelp>& routines, const std::string& name);

// The keywords and two-word statements, in upper case.
std::vector<std::string> keywords();

// The BASIC name of a signature letter's type ("i" INTEGER, "B" BYTE array, ...).
std::string type_of_letter(char letter);

}  // namespace lsp
