// DEF and SUB definitions: the frame of a function (result slot, parameters,
// locals), its RESERVE and return code, and the declarators that name
// parameters and DIM variables.
#include <string>
#include <vector>

#include "code.h"
#include "context.h"
#include "diag.h"
#include "frame.h"
#include "expr.h"
#include "image.h"
#include "listing.h"
#include "scanner.h"
#include "statements.h"
#include "suggest.h"
#include "symbol_map.h"
#include "symbols.h"

using namespace bytecode;

namespace {

// A frame that fits the stack also fits the signed byte of the frame
// operands and the byte of RESERVE.
static_assert(IMAGE_STACK_WORDS <= 127, "frame offsets are signed bytes");

// One dimension: an integer constant of at least 1 in 16 bits.
int parse_dimension(CompileContext& cx) {
  ParseNode* tree = parse_expr(cx);
  if (!is_int_constant(tree) || tree->value < 1)
    compile_error(cx, "expecting a positive constant expression");
  int value = tree->value;
  free_tree(tree);
  return value;
}

// After "(": the dimensions, or none for an array of unstated size.
TypeInfo* parse_dimensions(CompileContext& cx, TypeInfo* element) {
  int token = next_token(cx);
  if (token == ')') return new_array_type(cx, element, 0, 0);
  push_back_token(cx, token);
  int dim1 = parse_dimension(cx);
  int dim2 = 1;
  token = next_token(cx);
  if (token == ',') {
    dim2 = parse_dimension(cx);
    token = next_token(cx);
  }
  check_token(cx, token, ')');
  return new_array_type(cx, element, dim1, dim2);
}

// The parameter list after the name, if there is one.
void parse_parameters(CompileContext& cx, TypeInfo* signature) {
  int token = next_token(cx);
  if (token != '(') {
    push_back_token(cx, token);
    return;
  }
  token = next_token(cx);
  if (token == ')') return;
  push_back_token(cx, token);
  do {
    std::string name;
    TypeInfo* type = parse_declarator(cx, name);
    int position = ++signature->param_count;
    Symbol* parameter = add_symbol(cx.arena, signature->params, name.c_str(), CLASS_VARIABLE, type, position, 0);
    map_symbol(cx, parameter, SymbolKind::PARAMETER, cx.declarator_span);
    check_frame_room(cx, signature);
    token = next_token(cx);
  } while (token == ',');
  check_token(cx, token, ')');
}

bool is_string(const TypeInfo* type) { return type && type->kind == TYPE_STRING; }

// Strings held by parameters and locals are released before the return.
void emit_string_releases(CompileContext& cx, const TypeInfo* signature) {
  for (const Symbol* parameter = signature->params.head; parameter; parameter = parameter->next)
    if (parameter->address != 0 && is_string(parameter->type)) {
      emit_byte(cx.code, OP_LDECREF);
      emit_byte(cx.code, parameter_offset(parameter->address, signature->param_count));
    }
  for (const Symbol* local = cx.scopes.locals.head; local; local = local->next)
    if (local->storage_class == CLASS_VARIABLE && is_string(local->type)) {
      emit_byte(cx.code, OP_LDECREF);
      emit_byte(cx.code, local->address);
    }
}

void list_frame(CompileContext& cx) {
  std::string& out = cx.listing_text;
  if (cx.scopes.current_signature->params.head) {
    out += "arguments:\n";
    dump_symbols(out, cx.scopes.current_signature->params, false);
  }
  if (cx.scopes.locals.head) {
    out += "locals:\n";
    dump_symbols(out, cx.scopes.locals, false);
  }
  out += '\n';
}

}  // namespace

void check_frame_room(CompileContext& cx, const TypeInfo* signature) {
  // The caller pushes the routine's slot (a DEF's result) and the arguments.
  int frame = call_frame_words(signature->param_count, cx.scopes.frame_words);
  if (frame > IMAGE_STACK_WORDS) compile_error(cx, "insufficient frame space");
}

TypeInfo* parse_declarator(CompileContext& cx, std::string& name) {
  expect_token(cx, TOK_IDENTIFIER);
  name = cx.scanner.token_text;
  cx.declarator_span = token_span(cx.scanner);
  TypeInfo* scalar = type_for_name(cx, name.c_str());
  TypeInfo* type = scalar;
  int token = next_token(cx);
  if (token == '(') {
    type = parse_dimensions(cx, scalar);
    token = next_token(cx);
  }
  if (token != TOK_AS) {
    push_back_token(cx, token);
    return type;
  }
  expect_token(cx, TOK_IDENTIFIER);
  TypeInfo* named = find_type_name(cx, cx.scanner.token_text);
  if (!named) {
    std::vector<std::string> type_names;
    for (const TypeName* entry = cx.type_names; entry; entry = entry->next) type_names.push_back(entry->name);
    std::string hint = did_you_mean(cx.scanner.token_text, type_names);
    if (!hint.empty()) compile_error_noting(cx, plain_note(hint), "unknown type: %s", cx.scanner.token_text);
    compile_error(cx, "unknown type: %s", cx.scanner.token_text);
  }
  if (type->kind == TYPE_ARRAY) {
    type->inner = named;
    return type;
  }
  return named;
}

void begin_function(CompileContext& cx, const char* name, bool has_result, const SourceSpan& name_at) {
  if (cx.scopes.current_function) compile_error(cx, "nested functions not supported");
  if (code_offset(cx.code) != 0) compile_error(cx, "functions and subroutines must precede the main code");
  // A block opened in the main code could otherwise be closed in here.
  check_blocks_closed(cx, false);
  // The main code's labels are all defined (a GOTO would have made code), and
  // a function cannot reach them.
  check_labels(cx);
  TypeInfo* result = has_result ? type_for_name(cx, name) : nullptr;
  TypeInfo* signature = new_function_type(cx.arena, result);
  cx.scopes.frame_words = 0;
  align_function_start(cx);
  map_function_begun(cx, name, has_result, cx.image.offset, name_at);
  Symbol* result_slot = result ? add_symbol(cx.arena, signature->params, name, CLASS_VARIABLE, result, 0, 0) : nullptr;
  parse_parameters(cx, signature);
  // Known from here on, so that a SUB can call itself.
  cx.scopes.current_function = add_symbol(cx.arena, cx.scopes.globals, name, CLASS_CONSTANT, signature, 0, cx.image.offset);
  map_symbol(cx, cx.scopes.current_function, has_result ? SymbolKind::FUNCTION : SymbolKind::SUB, name_at);
  // An assignment to the result is a use of the FUNCTION's name.
  if (result_slot) result_slot->map_index = cx.scopes.current_function->map_index;
  cx.scopes.current_signature = signature;
  cx.scopes.function_opened = current_position(cx.scanner);
  emit_byte(cx.code, OP_RESERVE);
  emit_byte(cx.code, 0);  // the frame size, known at the end
  expect_token(cx, TOK_EOL);
}

void end_function(CompileContext& cx) {
  if (!cx.scopes.current_signature) compile_error(cx, "not in a function definition");
  check_blocks_closed(cx, false);
  emit_string_releases(cx, cx.scopes.current_signature);
  emit_byte(cx.code, cx.scopes.current_signature->inner ? OP_FRET : OP_SRET);
  cx.code.bytes[RESERVE_OPERAND_OFFSET] = static_cast<uint8_t>(cx.scopes.frame_words);
  check_labels(cx);
  map_function_ended(cx, cx.image.offset + code_offset(cx.code), cx.scopes.current_signature->param_count);
  write_function(cx, cx.scopes.current_function->name);
  if (cx.listing) list_frame(cx);
  cx.scopes.current_function = nullptr;
  cx.scopes.current_signature = nullptr;
  free_symbols(cx, cx.scopes.locals);
}

void check_function_closed(CompileContext& cx) {
  if (!cx.scopes.current_signature) return;
  if (cx.scopes.current_signature->inner)
    fatal_error_noting(position_note("DEF", cx.scopes.function_opened), "DEF without a matching END DEF");
  fatal_error_noting(position_note("SUB", cx.scopes.function_opened), "SUB without a matching END SUB");
}
