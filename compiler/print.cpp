// PRINT and DISPLAY write to device 0 and 1 of the board's runtime; INPUT
// reads one line from device 0 and takes its values into variables.
#include "code.h"
#include "codegen.h"
#include "context.h"
#include "diag.h"
#include "expr.h"
#include "scanner.h"
#include "statements.h"
#include "symbols.h"

using namespace bytecode;

namespace {

void emit_device_op(CompileContext& cx, int opcode, int device) {
  emit_byte(cx.code, opcode);
  emit_byte(cx.code, device);
}

// The value's code comes first, so that the print instruction finds it on the stack. value_type
// lets a BYTE print through the integer instruction.
void compile_print_item(CompileContext& cx, int device, const char* statement) {
  ParseNode* item = parse_expr(cx);
  gen_value(cx, item);
  TypeInfo* type = value_type(cx, item);
  int kind = type ? type->kind : 0;
  if (kind == TYPE_INTEGER) emit_device_op(cx, OP_PRINTI, device);
  else if (kind == TYPE_STRING) emit_device_op(cx, OP_PRINTS, device);
  else compile_error(cx, "invalid argument to %s", statement);
  free_tree(item);
}

// Order matters: gen_lvalue first emits what the place needs, such as an element's base and
// indexes, then the input instruction supplies the value, and only then can the store use both.
void compile_input_variable(CompileContext& cx) {
  expect_token(cx, TOK_IDENTIFIER);
  ParseNode* target = parse_subscript(cx, resolve_identifier(cx, cx.scanner.token_text));
  LvalueDesc place;
  gen_lvalue(cx, target, place);
  TypeInfo* type = value_type(cx, target);
  int kind = type ? type->kind : 0;
  if (kind == TYPE_INTEGER) emit_device_op(cx, OP_INPUTI, 0);
  else if (kind == TYPE_STRING) emit_device_op(cx, OP_INPUTS, 0);
  else compile_error(cx, "invalid argument to INPUT");
  emit_access(cx, ACCESS_STORE, place);
  free_tree(target);
}

}  // namespace

// ends_line follows the last thing seen: PRINT A ends the line, while PRINT A; and PRINT A, leave
// it open.
void compile_print(CompileContext& cx, int device) {
  const char* statement = device == 0 ? "PRINT" : "DISPLAY";
  int token = next_token(cx);
  bool ends_line = token == TOK_EOL;  // a bare PRINT prints an empty line
  for (; token != TOK_EOL; token = next_token(cx)) {
    if (token == ',') {
      emit_device_op(cx, OP_PRINTT, device);
      ends_line = false;
    } else if (token == ';') {
      ends_line = false;
    } else {
      // This token already belongs to the expression, so parse_expr has to see it again.
      push_back_token(cx, token);
      compile_print_item(cx, device, statement);
      ends_line = true;
    }
  }
  if (ends_line) emit_device_op(cx, OP_PRINTN, device);
}

void compile_input(CompileContext& cx) {
  int token = next_token(cx);
  if (token == TOK_STRING) {
    StringLiteral* prompt = intern_string(cx, cx.scanner.token_text);
    emit_byte(cx.code, OP_LIT);
    // Taken after OP_LIT is emitted, so the offset is that of the operand, where the text's
    // address is filled in later.
    emit_word(cx.code, reference_string(cx, prompt, code_offset(cx.code)));
    emit_device_op(cx, OP_PRINTS, 0);
    expect_token(cx, ';');
  } else {
    push_back_token(cx, token);
  }
  // One line is read for the whole statement, after the prompt and before the first variable. With
  // no variables the line is still read.
  emit_device_op(cx, OP_GETLINE, 0);
  token = next_token(cx);
  if (token == TOK_IDENTIFIER) {
    push_back_token(cx, token);
    do {
      compile_input_variable(cx);
      token = next_token(cx);
    } while (token == ',');
  }
  // Tests the token that ended the list, which has already been taken from the scanner.
  check_token(cx, token, TOK_EOL);
}
