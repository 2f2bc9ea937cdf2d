// Statements: the dispatcher that compiles one line, program structure (DEF
// and SUB, frames, declarators), labels and GOTO, and the block stack of the
// control statements.
#pragma once

#include <string>

struct CompileContext;
struct TypeInfo;

// Tracked, tag "LBL"; the name is stored just after the record.
struct Label {
  Label* next;   // newest first
  int address;   // code offset of the definition; 0 until defined
  int pending;   // chain of GOTO operands awaiting the definition; 0 when none
  const char* name;
};

enum BlockKind : int {
  BLOCK_NONE = 0,
  BLOCK_IF = 1,
  BLOCK_ELSE = 2,
  BLOCK_SELECT = 3,
  BLOCK_CASE_ELSE = 4,
  BLOCK_FOR = 5,
  BLOCK_DO = 6,
};

struct BlockRecord {
  int kind;
  int w1, w2, w3;  // chains and offsets; their meaning depends on kind
};

// Compiles the rest of the line whose first token is first_token.
void compile_statement(CompileContext& cx, int first_token);

// Name, optional dimensions and optional AS type; stores the name.
TypeInfo* parse_declarator(CompileContext& cx, std::string& name);
void begin_function(CompileContext& cx, const char* name, bool has_result);
void end_function(CompileContext& cx);

void define_label(CompileContext& cx, const char* name, int address);
int reference_label(CompileContext& cx, const char* name, int operand_offset);
// Reports a label still awaited and releases every label of the function.
void check_labels(CompileContext& cx);

BlockRecord& push_block(CompileContext& cx, int kind);
void pop_block(CompileContext& cx);
int top_block_kind(const CompileContext& cx);
