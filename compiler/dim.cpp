// DIM: typed scalars and arrays, in the global area for the main code (with
// initial values carried by the image) or in the frame inside a definition.
#include <string>

#include "context.h"
#include "diag.h"
#include "expr.h"
#include "scanner.h"
#include "statements.h"
#include "symbol_map.h"
#include "symbols.h"

namespace {

// A constant value for an initializer; only integers can be given.
int parse_initial_value(CompileContext& cx) {
  ParseNode* tree = parse_expr(cx);
  if (!is_int_constant(tree)) compile_error(cx, "expecting a constant expression");
  int value = tree->value;
  free_tree(tree);
  return value;
}

void store_scalar_value(CompileContext& cx, const Symbol* variable) {
  int value = parse_initial_value(cx);
  switch (variable->type->kind) {
    case TYPE_STRING: compile_error(cx, "string initializers not yet supported");
    case TYPE_BYTE: cx.image.data[variable->address] = static_cast<int16_t>(value & 0xff); break;
    default: cx.image.data[variable->address] = static_cast<int16_t>(value);
  }
}

// BYTE elements are packed two to a word, the first in the low byte.
void store_element(CompileContext& cx, const Symbol* array, int index, int value) {
  if (array->type->inner->kind != TYPE_BYTE) {
    cx.image.data[array->address + index] = static_cast<int16_t>(value);
    return;
  }
  int16_t& word = cx.image.data[array->address + index / 2];
  int shift = index % 2 ? 8 : 0;
  word = static_cast<int16_t>((word & ~(0xff << shift)) | ((value & 0xff) << shift));
}

// The token that ends the list's blank lines, reading on while lines end.
int next_token_across_lines(CompileContext& cx) {
  int token = next_token(cx);
  while (token == TOK_EOL) {
    if (!read_line(cx)) compile_error(cx, "unexpected end of file in initializers");
    token = next_token(cx);
  }
  return token;
}

// Step back onto a value unless the list ends here; true when it ended.
bool list_ends(CompileContext& cx, int token) {
  if (token == '}') return true;
  push_back_token(cx, token);
  return false;
}

// { value, value ... }, where the end of a line also separates values.
void store_array_values(CompileContext& cx, const Symbol* array) {
  expect_token(cx, '{');
  long capacity = static_cast<long>(array->type->dim1) * array->type->dim2;
  bool strings = array->type->inner->kind == TYPE_STRING;
  if (list_ends(cx, next_token_across_lines(cx))) return;
  for (int count = 0;; ++count) {
    int value = parse_initial_value(cx);
    if (count >= capacity) compile_error(cx, "too many initializers");
    if (strings) compile_error(cx, "string initializers not yet supported");
    store_element(cx, array, count, value);
    int token = next_token(cx);
    if (token == ',') continue;  // the next value is on the same line
    if (token == TOK_EOL) token = next_token_across_lines(cx);
    else if (token != '}') compile_error(cx, "expecting a comma, right brace or end of line");
    if (list_ends(cx, token)) return;
  }
}

bool same_type(const TypeInfo* a, const TypeInfo* b) {
  if (!a || !b || a->kind != b->kind) return false;
  if (a->kind != TYPE_ARRAY) return a->kind != TYPE_FUNCTION;
  return a->dim1 == b->dim1 && a->dim2 == b->dim2 && same_type(a->inner, b->inner);
}

// Lookups find a name's first declaration, so a second one of another type
// would be ignored unseen; the same type again is harmless.
void check_redeclaration(CompileContext& cx, const Symbol* earlier, const std::string& name,
                         const TypeInfo* type) {
  if (earlier && !same_type(earlier->type, type))
    compile_error(cx, "already declared with another type: %s", name.c_str());
}

void declare_in_main_code(CompileContext& cx, const std::string& name, TypeInfo* type) {
  check_redeclaration(cx, find_symbol(cx.scopes.globals, name.c_str()), name, type);
  Symbol* variable = declare_global_variable(cx, name.c_str(), type);
  map_symbol(cx, variable, SymbolKind::VARIABLE, cx.declarator_span);
  int token = next_token(cx);
  if (token != '=') {
    push_back_token(cx, token);
    return;
  }
  if (type->kind == TYPE_ARRAY) store_array_values(cx, variable);
  else store_scalar_value(cx, variable);
}

// An initial value is not accepted here: the "=" is left to the check for
// the end of the statement.
void declare_in_function(CompileContext& cx, const std::string& name, TypeInfo* type) {
  Symbol* earlier = find_symbol(cx.scopes.locals, name.c_str());
  if (!earlier) earlier = find_symbol(cx.scopes.current_signature->params, name.c_str());
  check_redeclaration(cx, earlier, name, type);
  map_symbol(cx, declare_local_variable(cx, name.c_str(), type), SymbolKind::VARIABLE, cx.declarator_span);
  check_frame_room(cx, cx.scopes.current_signature);
}

}  // namespace

void compile_dim(CompileContext& cx) {
  int token;
  do {
    std::string name;
    TypeInfo* type = parse_declarator(cx, name);
    if (cx.scopes.current_function) declare_in_function(cx, name, type);
    else declare_in_main_code(cx, name, type);
    token = next_token(cx);
  } while (token == ',');
  check_token(cx, token, TOK_EOL);
}
