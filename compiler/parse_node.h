// Expression trees: the ParseNode records the parser builds and the code
// generator and the statements consume, the cells that list their operands,
// and the type of a tree's value.
#pragma once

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

// Where a place lives, which decides the instructions that load and store it.
enum Storage : int {
  STORAGE_NONE = 0,  // not a place: only a value
  STORAGE_GLOBAL,    // a global variable: its word index
  STORAGE_ARGUMENT,  // a parameter or the result slot: its frame offset
  STORAGE_LOCAL,     // a local variable: its frame offset
  STORAGE_ELEMENT,   // an array element: base and indexes already on the stack
};

// Tracked, tag "NOD"; fields unused by a kind stay zero.
struct ParseNode {
  NodeKind kind;
  Symbol* symbol;          // N_VARIABLE; N_FUNCTION: the routine, named in reports
  Storage storage;         // N_VARIABLE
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

TypeInfo* node_type(CompileContext& cx, const ParseNode* node);
// The node's type with BYTE read as INTEGER, as values travel.
TypeInfo* value_type(CompileContext& cx, const ParseNode* node);
bool is_int_constant(const ParseNode* node);
void free_tree(ParseNode* node);
