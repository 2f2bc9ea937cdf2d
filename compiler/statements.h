// Statements: the dispatcher that compiles one line, program structure (DEF
// and SUB, frames, declarators), labels and GOTO, and the block stack of the
// control statements.
#pragma once

#include <string>

struct CompileContext;
struct Symbol;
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
// After the last line: a block or a definition still open is an error.
void finish_statements(CompileContext& cx);

// Name, optional dimensions and optional AS type; stores the name.
TypeInfo* parse_declarator(CompileContext& cx, std::string& name);
void begin_function(CompileContext& cx, const char* name, bool has_result);
void end_function(CompileContext& cx);
void check_function_closed(CompileContext& cx);
// A call of the function being declared must fit its frame (the routine's
// slot, the arguments, the call linkage and the locals so far) in the
// image's stack: "insufficient frame space" otherwise.
void check_frame_room(CompileContext& cx, const TypeInfo* signature);

void define_label(CompileContext& cx, const char* name, int address);
int reference_label(CompileContext& cx, const char* name, int operand_offset);
// Reports a label still awaited and releases every label of the function.
void check_labels(CompileContext& cx);

BlockRecord& push_block(CompileContext& cx, int kind);
void pop_block(CompileContext& cx);
int top_block_kind(const CompileContext& cx);
// A block still open where a function or the source ends; reported without
// a position at the end of the source.
void check_blocks_closed(CompileContext& cx, bool at_source_end);

// The statements, each after its first token.
void compile_dim(CompileContext& cx);
void compile_print(CompileContext& cx, int device);  // PRINT 0, DISPLAY 1
void compile_input(CompileContext& cx);
void compile_if(CompileContext& cx);
void compile_else_if(CompileContext& cx);
void compile_else(CompileContext& cx);
void compile_end_if(CompileContext& cx);
void compile_select(CompileContext& cx);
void compile_case(CompileContext& cx);
void compile_end_select(CompileContext& cx);
void compile_for(CompileContext& cx);
void compile_next(CompileContext& cx);
void compile_do(CompileContext& cx, int token);    // DO, DO WHILE, DO UNTIL
void compile_loop(CompileContext& cx, int token);  // LOOP, LOOP WHILE, LOOP UNTIL
