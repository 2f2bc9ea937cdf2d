// Expression parser: thirteen precedence levels into ParseNode trees, name
// resolution (declaring variables on first use), type and call checks, and
// folding of integer constants.
#pragma once

#include "codegen.h"

struct CompileContext;
struct Symbol;
struct StringLiteral;
struct TypeInfo;
struct ExprCell;

enum NodeKind : int {
  N_VARIABLE = 0,
  N_STRING = 1,
  N_INTEGER = 2,
  N_FUNCTION = 3,
  N_PREFIX = 4,
  N_INFIX = 5,
  N_ELEMENT = 6,
  N_CALL = 7,
  N_OR = 8,
  N_AND = 9,
};

// Tracked, tag "NOD"; fields unused by a kind stay zero.
struct ParseNode {
  NodeKind kind;
  Symbol* symbol;          // N_VARIABLE
  AccessHandler handler;   // N_VARIABLE
  int operand;             // N_VARIABLE: word index or frame offset
  StringLiteral* literal;  // N_STRING
  int value;               // N_INTEGER: signed 16-bit; N_FUNCTION: routine value
  TypeInfo* type;          // N_FUNCTION: the function type; N_PREFIX, N_INFIX: result type
  int opcode;              // N_PREFIX, N_INFIX
  ParseNode* left;         // N_PREFIX operand; N_INFIX left; N_ELEMENT array; N_CALL routine
  ParseNode* right;        // N_INFIX right; N_ELEMENT first index
  ParseNode* index2;       // N_ELEMENT second index, or null
  ExprCell* cells;         // N_CALL arguments; N_OR, N_AND operands
  int arg_count;           // N_CALL
};

// Tracked, tag "EXP"; lists are in source order.
struct ExprCell {
  ParseNode* node;
  ExprCell* next;
};

ParseNode* parse_expr(CompileContext& cx);
void compile_expr(CompileContext& cx);
// Parses and generates a value to be stored into place: a string into a
// place that holds strings, a number into one that holds numbers (INTEGER and
// BYTE mix), else "types do not match" at the value.
void compile_value_for(CompileContext& cx, ParseNode* place);
// A string, or an array of strings.
bool holds_strings(const TypeInfo* type);
ParseNode* resolve_identifier(CompileContext& cx, const char* name);
ParseNode* parse_subscript(CompileContext& cx, ParseNode* node);
ParseNode* parse_sub_call(CompileContext& cx, ParseNode* node);
TypeInfo* node_type(CompileContext& cx, const ParseNode* node);
TypeInfo* value_type(CompileContext& cx, const ParseNode* node);
bool is_int_constant(const ParseNode* node);
void free_tree(ParseNode* node);
