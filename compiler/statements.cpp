// The statement dispatcher, and the statements of program structure that
// are not declarations or blocks: assignment, CALL, labels and GOTO, END,
// STOP, INCLUDE and DEF constants.
#include "statements.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "code.h"
#include "codegen.h"
#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "expr.h"
#include "kit_data.h"
#include "runtime.h"
#include "scanner.h"
#include "suggest.h"
#include "symbol_map.h"
#include "symbols.h"

using namespace bytecode;

namespace {

// Deeper than this, a file that includes itself is the likely cause.
constexpr int INCLUDE_DEPTH_MAX = 64;

void compile_call_of(CompileContext& cx, ParseNode* routine) {
  ParseNode* call = parse_sub_call(cx, routine);
  gen_value(cx, call);
  free_tree(call);
  expect_token(cx, TOK_EOL);
}

// A name never seen that starts a line which is no assignment is most
// often a mistyped statement or subroutine: "did you mean PRINT?", or "".
// Only a failing line asks, so a correct program never builds the list.
std::string statement_hint(const CompileContext& cx, const std::string& name) {
  std::vector<std::string> candidates = statement_keywords();
  for (const std::string& routine : routine_names(cx, true)) candidates.push_back(routine);
  return did_you_mean(name, candidates);
}

// target [(index)] = value: the place's base and indexes come before the value.
// unknown_name is the line's first name when it was never declared, or "":
// a missing "=" after it gets a note with the nearest statement or subroutine.
void compile_assignment_to(CompileContext& cx, ParseNode* target, const std::string& unknown_name = "") {
  target = parse_subscript(cx, target);
  LvalueDesc place;
  gen_lvalue(cx, target, place);
  int token = next_token(cx);
  const std::string hint = token != '=' && !unknown_name.empty() ? statement_hint(cx, unknown_name) : "";
  if (!hint.empty())
    compile_error_noting(cx, plain_note(hint), "Expecting '%s', found '%s'", token_name('=').c_str(),
                         token_name(token).c_str());
  check_token(cx, token, '=');
  compile_value_for(cx, target);
  emit_access(cx, ACCESS_STORE, place);
  free_tree(target);
  expect_token(cx, TOK_EOL);
}

// A line that starts with a name: a label, a subroutine call or an assignment.
void compile_identifier_line(CompileContext& cx) {
  std::string name = cx.scanner.token_text;
  int c = next_nonblank(cx.scanner);
  if (c == ':') {
    define_label(cx, name.c_str(), code_offset(cx.code));
    int token = next_token(cx);
    if (token != TOK_EOL) compile_statement(cx, token);
    return;
  }
  unget_char(cx.scanner);
  const bool unknown = !is_known_name(cx, name.c_str());
  ParseNode* node = resolve_identifier(cx, name.c_str());
  TypeInfo* type = value_type(cx, node);
  if (type && type->kind == TYPE_FUNCTION) compile_call_of(cx, node);
  else compile_assignment_to(cx, node, unknown ? name : "");
}

ParseNode* expect_name(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  return resolve_identifier(cx, cx.scanner.token_text);
}

// CALL name: a name never declared is most often a mistyped subroutine.
void compile_call(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  std::string name = cx.scanner.token_text;
  bool unknown = !is_known_name(cx, name.c_str());
  ParseNode* routine = resolve_identifier(cx, name.c_str());
  if (unknown) {
    std::vector<DiagnosticNote> notes = {plain_note("unknown subroutine: " + name)};
    std::string hint = did_you_mean(name, routine_names(cx, true));
    if (!hint.empty()) notes.push_back(plain_note(hint));
    compile_error_notes(cx, notes, "Attempt to call a non-subroutine");
  }
  compile_call_of(cx, routine);
}

void compile_goto(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  emit_byte(cx.code, OP_BR);
  emit_word(cx.code, reference_label(cx, cx.scanner.token_text, code_offset(cx.code)));
  expect_token(cx, TOK_EOL);
}

void compile_halt(CompileContext& cx) {
  emit_byte(cx.code, OP_HALT);
  expect_token(cx, TOK_EOL);
}

int include_depth(const CompileContext& cx) {
  int depth = 0;
  for (const SourceFile* file = cx.scanner.source; file; file = file->next) ++depth;
  return depth;
}

// The places an INCLUDE looks in, in order: beside the file that includes,
// the working directory, then the kit's include folders. A path from a root
// (on Windows with its drive or without) names one place.
std::vector<std::string> include_places(const CompileContext& cx, const std::string& name) {
  std::vector<std::string> places;
  if (std::filesystem::path(name).has_root_directory()) {
    places.push_back(name);
    return places;
  }
  std::string including_folder = directory_of(cx.scanner.source->path);
  if (!including_folder.empty()) places.push_back(path_join(including_folder, name));
  add_place(places, name);
  for (const std::string& place : include_places_for(name)) add_place(places, place);
  return places;
}

// A name found nowhere is reported with every place tried.
void compile_include(CompileContext& cx) {
  expect_token(cx, TOK_STRING);
  std::string name = cx.scanner.token_text;
  expect_token(cx, TOK_EOL);
  if (include_depth(cx) >= INCLUDE_DEPTH_MAX) compile_error(cx, "include nesting too deep: %s", name.c_str());
  std::vector<std::string> places = include_places(cx, name);
  // A place that holds something the compiler cannot take (a folder, a FIFO,
  // a file it may not read) is named with the reason under the report.
  std::vector<DiagnosticNote> refusals;
  for (const std::string& place : places) {
    const Status opened = open_source(cx, place.c_str());
    if (opened) return;
    if (!is_missing_file_reason(opened.reason())) refusals.push_back(plain_note(place + ": " + opened.reason()));
  }
  compile_error_notes(cx, refusals, "include file not found: %s\n  looked in: %s", name.c_str(),
                      list_places(places).c_str());
}

// DEF name = constant, or the head of a function definition.
void compile_def(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  std::string name = cx.scanner.token_text;
  const SourceSpan name_at = token_span(cx.scanner);
  int token = next_token(cx);
  if (token != '=') {
    push_back_token(cx, token);
    begin_function(cx, name.c_str(), true, name_at);
    return;
  }
  ParseNode* tree = parse_expr(cx);
  if (!is_int_constant(tree)) compile_error(cx, "expecting a constant expression");
  Symbol* constant =
      cx.scopes.current_function
          ? add_symbol(cx.arena, cx.scopes.locals, name.c_str(), CLASS_CONSTANT, &cx.type_integer, 0, tree->value)
          : add_constant(cx, name.c_str(), tree->value);
  map_symbol(cx, constant, SymbolKind::CONSTANT, name_at);
  free_tree(tree);
  expect_token(cx, TOK_EOL);
}

void compile_sub(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  std::string name = cx.scanner.token_text;
  begin_function(cx, name.c_str(), false, token_span(cx.scanner));
}

Label* find_label(const CompileContext& cx, const char* name) { return cx.scopes.label_index.find(name); }

Label* add_label(CompileContext& cx, const char* name, int address, int pending) {
  auto* label = tracked_new_with_text<Label>(cx.arena, "LBL", name, &Label::name);
  label->address = address;
  label->pending = pending;
  label->next = cx.scopes.labels;
  cx.scopes.labels = label;
  cx.scopes.label_index.add(cx.arena, label, "LBL");
  return label;
}

}  // namespace

void compile_statement(CompileContext& cx, int first_token) {
  cx.scanner.statement_column = cx.scanner.token_column;
  switch (first_token) {
    case TOK_REM: comment_to_line_end(cx); return;
    case TOK_OPTION: compile_option(cx); return;
    case TOK_DEF: compile_def(cx); return;
    case TOK_SUB: compile_sub(cx); return;
    case TOK_END_DEF:
    case TOK_END_SUB: end_function(cx); return;
    case TOK_DIM: compile_dim(cx); return;
    case TOK_LET: compile_assignment_to(cx, expect_name(cx)); return;
    case TOK_CALL: compile_call(cx); return;
    case TOK_GOTO: compile_goto(cx); return;
    case TOK_END:
    case TOK_STOP: compile_halt(cx); return;
    case TOK_INCLUDE: compile_include(cx); return;
    case TOK_IF: compile_if(cx); return;
    case TOK_ELSE_IF: compile_else_if(cx); return;
    case TOK_ELSE: compile_else(cx); return;
    case TOK_END_IF: compile_end_if(cx); return;
    case TOK_SELECT: compile_select(cx); return;
    case TOK_CASE: compile_case(cx); return;
    case TOK_END_SELECT: compile_end_select(cx); return;
    case TOK_FOR: compile_for(cx); return;
    case TOK_NEXT: compile_next(cx); return;
    case TOK_DO:
    case TOK_DO_WHILE:
    case TOK_DO_UNTIL: compile_do(cx, first_token); return;
    case TOK_LOOP:
    case TOK_LOOP_WHILE:
    case TOK_LOOP_UNTIL: compile_loop(cx, first_token); return;
    case TOK_PRINT: compile_print(cx, 0); return;
    case TOK_DISPLAY: compile_print(cx, 1); return;
    case TOK_INPUT: compile_input(cx); return;
    case TOK_IDENTIFIER: compile_identifier_line(cx); return;
    default: compile_error(cx, "unknown statement type");
  }
}

void finish_statements(CompileContext& cx) {
  check_blocks_closed(cx, true);
  check_function_closed(cx);
  check_labels(cx);  // those of the main code
}

void define_label(CompileContext& cx, const char* name, int address) {
  Label* label = find_label(cx, name);
  if (!label) {
    label = add_label(cx, name, address, 0);
    map_label(cx, label, token_span(cx.scanner));
    cx.symbol_info.symbols[label->map_index - 1].address = cx.image.offset + address;
    return;
  }
  if (label->pending == 0) compile_error(cx, "duplicate label: %s", name);
  SymbolInfo& mapped = cx.symbol_info.symbols[label->map_index - 1];
  mapped.declared = token_span(cx.scanner);
  mapped.address = cx.image.offset + address;
  fix_chain(cx.code, label->pending, address);
  label->address = address;
  label->pending = 0;
}

int reference_label(CompileContext& cx, const char* name, int operand_offset) {
  Label* label = find_label(cx, name);
  if (!label) {
    label = add_label(cx, name, 0, operand_offset);
    label->first_jump = current_position(cx.scanner);
    map_label(cx, label, SourceSpan());
    map_use(cx, label->map_index);
    return 0;
  }
  map_use(cx, label->map_index);
  if (label->pending == 0) return label->address - (operand_offset + 2);
  int previous = label->pending;
  label->pending = operand_offset;
  return previous;
}

void check_labels(CompileContext& cx) {
  // The list is newest first: the last awaited label in it is the first the source jumps to.
  const Label* first_awaited = nullptr;
  std::vector<std::string> defined;
  for (const Label* label = cx.scopes.labels; label; label = label->next) {
    if (label->pending != 0) first_awaited = label;
    else defined.push_back(label->name);
  }
  if (first_awaited) {
    std::vector<DiagnosticNote> notes = {
        position_note(std::string("first GOTO ") + first_awaited->name, first_awaited->first_jump)};
    std::string hint = did_you_mean(first_awaited->name, defined);
    if (!hint.empty()) notes.push_back(plain_note(hint));
    fatal_error_notes(notes, "undefined label: %s", first_awaited->name);
  }
  while (Label* label = cx.scopes.labels) {
    cx.scopes.labels = label->next;
    tracked_free(label);
  }
  cx.scopes.label_index.release();
}
