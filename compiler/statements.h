// Statements: the dispatcher that compiles one line, program structure (DEF
// and SUB, frames, declarators), labels and GOTO, and the block stack of the
// control statements.
#pragma once

#include <string>

#include "compiler.h"
#include "scanner.h"
#include "symbols.h"

struct CompileContext;
struct Symbol;
struct TypeInfo;

// Tracked, tag "LBL"; the name is stored just after the record.
struct Label {
  Label* next;       // newest first
  int address;       // code offset of the definition; 0 until defined
  int pending;       // chain of GOTO operands awaiting the definition; 0 when none
  SourcePosition first_jump;  // the GOTO that made an undefined label known
  const char* name;
  int map_index;     // 1 + its index in the symbol map
};
inline const char* index_key(const Label& label) { return label.name; }

// The names in force: the globals, and while a SUB or FUNCTION is being
// compiled its locals, signature, frame and labels (the main code's labels
// while it is compiled).
struct Scopes {
  SymbolTable globals;
  Symbol* current_function;   // null in main code
  TypeInfo* current_signature;
  SourcePosition function_opened;  // the DEF or SUB line of current_function
  SymbolTable locals;
  int frame_words;
  Label* labels;              // newest first
  NameIndex<Label, NameMatch::IGNORING_CASE> label_index;  // of labels; slots "LBL"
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

// One open block. Chains are fix-up chains of forward branches (0: empty);
// each field names the kinds that use it and is 0 for the others.
struct BlockRecord {
  int kind;
  // IF: the BRF of the latest condition, to the next ELSE IF, ELSE or END IF;
  // SELECT: the branches that leave the latest CASE's tests, to the next CASE.
  int next_test;
  // IF, ELSE, SELECT, CASE ELSE: the BRs that leave each finished branch or
  // case body, to END IF or END SELECT.
  int to_end;
  bool before_first_case;  // SELECT: no CASE or CASE ELSE yet
  int loop_start;          // FOR: offset of the step code; DO: offset of the loop top
  int loop_exit;           // FOR, DO WHILE, DO UNTIL: the branch that leaves the loop
  const Symbol* counter;   // FOR: the variable its NEXT must name
  bool strings_selected;   // SELECT: the selector is a string, compared by its text
  SourcePosition opened;   // the statement that opened it, or made it ELSE or CASE ELSE
};

// Compiles the rest of the line whose first token is first_token.
void compile_statement(CompileContext& cx, int first_token);
// After the last line: a block or a definition still open, or a label of
// the main code still awaited, is an error.
void finish_statements(CompileContext& cx);

// Name, optional dimensions and optional AS type; stores the name.
TypeInfo* parse_declarator(CompileContext& cx, std::string& name);
// name_at: where the name stands in its DEF or SUB line.
void begin_function(CompileContext& cx, const char* name, bool has_result, const SourceSpan& name_at);
void end_function(CompileContext& cx);
void check_function_closed(CompileContext& cx);
// A call of the function being declared must fit its frame (the routine's
// slot, the arguments, the call linkage and the locals so far) in the
// image's stack: "insufficient frame space" otherwise.
void check_frame_room(CompileContext& cx, const TypeInfo* signature);

void define_label(CompileContext& cx, const char* name, int address);
int reference_label(CompileContext& cx, const char* name, int operand_offset);
// Reports a label still awaited and releases every label of the function
// (or of the main code) that has ended.
void check_labels(CompileContext& cx);

constexpr int BLOCK_DEPTH_MAX = 10;  // nested IF, SELECT, FOR and DO

// The open blocks, innermost last.
struct BlockStack {
  BlockRecord records[BLOCK_DEPTH_MAX];
  int top;  // the index of the innermost record, -1 when none is open
};

// A new innermost block opened by the statement at `opened`.
BlockRecord& push_block(BlockStack& blocks, int kind, const SourcePosition& opened);
void pop_block(BlockStack& blocks);
BlockRecord& top_block(BlockStack& blocks);
int top_block_kind(const BlockStack& blocks);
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
