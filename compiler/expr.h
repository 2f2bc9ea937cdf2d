// Expression parser: thirteen precedence levels into ParseNode trees, name
// resolution (declaring variables on first use), type and call checks, and
// folding of integer constants.
#pragma once

#include <string>
#include <vector>

#include "parse_node.h"

struct CompileContext;

ParseNode* parse_expr(CompileContext& cx);
void compile_expr(CompileContext& cx);
// Parses and generates a value to be stored into place: a string into a
// place that holds strings, a number into one that holds numbers (INTEGER and
// BYTE mix), else "types do not match" at the value.
void compile_value_for(CompileContext& cx, ParseNode* place);
// The same check, leaving the tree to the caller, which generates it where it needs it.
ParseNode* parse_value_for(CompileContext& cx, ParseNode* place);
// A string, or an array of strings.
bool holds_strings(const TypeInfo* type);
ParseNode* resolve_identifier(CompileContext& cx, const char* name);
// Whether the name is declared where the statement stands (a local, a
// parameter or a global); an unknown name becomes a variable on its first use.
bool is_known_name(const CompileContext& cx, const char* name);
// The names of the routines (subroutines only, or all) and arrays in reach,
// for "did you mean".
std::vector<std::string> routine_names(const CompileContext& cx, bool subroutines_only);
std::vector<std::string> array_names(const CompileContext& cx);
ParseNode* parse_subscript(CompileContext& cx, ParseNode* node);
ParseNode* parse_sub_call(CompileContext& cx, ParseNode* node);
