#include "expr.h"

#include <cstdint>
#include <string>

#include "code.h"
#include "codegen.h"
#include "context.h"
#include "diag.h"
#include "frame.h"
#include "scanner.h"
#include "statements.h"
#include "suggest.h"
#include "symbol_map.h"
#include "symbols.h"

using namespace bytecode;

namespace {

ParseNode* new_node(CompileContext& cx, NodeKind kind) {
  ParseNode* node = tracked_new<ParseNode>(cx.arena, "NOD");
  node->kind = kind;
  return node;
}

ParseNode* integer_node(CompileContext& cx, int value) {
  ParseNode* node = new_node(cx, N_INTEGER);
  node->value = static_cast<int16_t>(value);
  return node;
}

ParseNode* infix_node(CompileContext& cx, int opcode, ParseNode* left, ParseNode* right, TypeInfo* type) {
  ParseNode* node = new_node(cx, N_INFIX);
  node->opcode = opcode;
  node->left = left;
  node->right = right;
  node->type = type;
  return node;
}

ExprCell* new_cell(CompileContext& cx, ParseNode* node) {
  ExprCell* cell = tracked_new<ExprCell>(cx.arena, "EXP");
  cell->node = node;
  return cell;
}

bool is_string_value(CompileContext& cx, ParseNode* node) {
  const TypeInfo* type = value_type(cx, node);
  return type && type->kind == TYPE_STRING;
}

// The operators that compute with numbers refuse a string, with the caret
// at the operator.
void require_number(CompileContext& cx, ParseNode* operand, int token, int operator_column) {
  if (!is_string_value(cx, operand)) return;
  cx.scanner.token_column = operator_column;
  std::string name = token_name(token);
  if (name.front() == '\'') name = name.substr(1, name.size() - 2);
  compile_error_noting(cx, plain_note("the operator " + name + " takes numbers, not strings"), "types do not match");
}

int wrap16(long value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff)); }

// Comparisons and "+" need a number or a string on the left and the same
// kind on the right; this returns the common kind.
TypeKind check_same_kind(CompileContext& cx, ParseNode* left, ParseNode* right) {
  TypeKind kind = value_type(cx, left)->kind;
  if (kind != TYPE_INTEGER && kind != TYPE_STRING) compile_error(cx, "expecting numbers or strings");
  if (value_type(cx, right)->kind != kind) compile_error(cx, "types do not match");
  return kind;
}

// A name never declared and followed by "(" is most often a mistyped routine
// or array: the report says so and offers the nearest one.
ParseNode* resolve_name(CompileContext& cx) {
  std::string name = cx.scanner.token_text;
  bool unknown = !is_known_name(cx, name.c_str());
  ParseNode* node = resolve_identifier(cx, name.c_str());
  if (!unknown) return node;
  int token = next_token(cx);
  push_back_token(cx, token);
  if (token != '(') return node;
  std::vector<std::string> candidates = routine_names(cx, false);
  for (const std::string& array : array_names(cx)) candidates.push_back(array);
  std::vector<DiagnosticNote> notes = {plain_note("unknown function or array: " + name)};
  std::string hint = did_you_mean(name, candidates);
  if (!hint.empty()) notes.push_back(plain_note(hint));
  compile_error_notes(cx, notes, "expecting an array");
}

ParseNode* parse_primary(CompileContext& cx) {
  int token = next_token(cx);
  switch (token) {
    case '(': {
      ParseNode* inner = parse_expr(cx);
      expect_token(cx, ')');
      return inner;
    }
    case TOK_IDENTIFIER:
      return resolve_name(cx);
    case TOK_NUMBER:
      return integer_node(cx, cx.scanner.token_value);
    case TOK_STRING: {
      ParseNode* node = new_node(cx, N_STRING);
      node->literal = intern_string(cx, cx.scanner.token_text);
      return node;
    }
    default:
      compile_error(cx, "Expecting a primary expression");
  }
}

// True when a parenthesised list with at least one argument follows; a name
// alone and empty parentheses both call without arguments.
bool arguments_follow(CompileContext& cx) {
  int token = next_token(cx);
  if (token != '(') {
    push_back_token(cx, token);
    return false;
  }
  token = next_token(cx);
  if (token == ')') return false;
  push_back_token(cx, token);
  return true;
}

std::string type_label(const TypeInfo* type) {
  if (!type) return "?";
  switch (type->kind) {
    case TYPE_INTEGER: return "INTEGER";
    case TYPE_BYTE: return "BYTE";
    case TYPE_STRING: return "STRING";
    case TYPE_ARRAY: return type_label(type->inner) + " array";
    default: return "routine";
  }
}

// "LEFT$ takes (STRING, INTEGER) and returns a STRING", for the argument errors.
std::string signature_note(const ParseNode* routine, const TypeInfo* signature) {
  std::string name = routine->symbol ? routine->symbol->name : "the routine";
  const Symbol* formal = signature->params.head;
  if (signature->inner) formal = formal->next;
  std::string text = name + " takes ";
  if (!formal) text += "no arguments";
  else {
    text += "(";
    for (const Symbol* parameter = formal; parameter; parameter = parameter->next)
      text += type_label(parameter->type) + (parameter->next ? ", " : ")");
  }
  if (signature->inner) {
    std::string result = type_label(signature->inner);
    text += std::string(" and returns ") + (result[0] == 'I' ? "an " : "a ") + result;
  }
  return text;
}

// The arguments of a call, checked against the routine's parameter table.
ParseNode* parse_call(CompileContext& cx, ParseNode* routine) {
  TypeInfo* signature = value_type(cx, routine);
  ParseNode* call = new_node(cx, N_CALL);
  call->left = routine;
  const Symbol* formal = signature->params.head;
  if (signature->inner) formal = formal->next;  // the result slot is not an argument
  if (arguments_follow(cx)) {
    ExprCell** tail = &call->cells;
    int token;
    do {
      ParseNode* argument = parse_expr(cx);
      *tail = new_cell(cx, argument);
      tail = &(*tail)->next;
      if (!formal) compile_error_noting(cx, plain_note(signature_note(routine, signature)), "too many arguments");
      if (!types_compatible(value_type(cx, argument), formal->type))
        compile_error_noting(cx, plain_note(signature_note(routine, signature)), "wrong argument type");
      ++call->arg_count;
      formal = formal->next;
      token = next_token(cx);
    } while (token == ',');
    check_token(cx, token, ')');
  }
  if (formal) compile_error_noting(cx, plain_note(signature_note(routine, signature)), "too few arguments");
  return call;
}

// Level 12: one call or subscript after the primary.
ParseNode* parse_postfix(CompileContext& cx) {
  ParseNode* primary = parse_primary(cx);
  TypeInfo* type = value_type(cx, primary);
  if (type && type->kind == TYPE_FUNCTION) {
    if (!type->inner) compile_error(cx, "attempt to call a subroutine as a function");
    return parse_call(cx, primary);
  }
  return parse_subscript(cx, primary);
}

ParseNode* fold_prefix(ParseNode* operand, int token) {
  int value = operand->value;
  if (token == '-') operand->value = wrap16(-static_cast<long>(value));
  else if (token == '~') operand->value = wrap16(~value);
  else operand->value = value == 0 ? 1 : 0;
  return operand;
}

// Level 11: a prefix operator applies to a postfix expression, never to
// another prefix expression.
ParseNode* parse_prefix(CompileContext& cx) {
  int token = next_token(cx);
  int opcode;
  switch (token) {
    case '-': opcode = OP_NEG; break;
    case '~': opcode = OP_BNOT; break;
    case TOK_NOT: opcode = OP_NOT; break;
    case '+': return parse_postfix(cx);
    default:
      push_back_token(cx, token);
      return parse_postfix(cx);
  }
  int operator_column = cx.scanner.token_column;
  ParseNode* operand = parse_postfix(cx);
  require_number(cx, operand, token, operator_column);
  if (is_int_constant(operand)) return fold_prefix(operand, token);
  ParseNode* node = new_node(cx, N_PREFIX);
  node->opcode = opcode;
  node->left = operand;
  node->type = value_type(cx, operand);
  return node;
}

// Folding works on the 16-bit values: the quotient is truncated toward zero
// and the remainder takes the sign of the dividend, as on the board.
int fold_multiplicative(CompileContext& cx, int token, int left, int right) {
  if (token == '*') return wrap16(static_cast<long>(left) * right);
  if (right == 0) compile_error(cx, "division by zero in constant expression");
  return wrap16(token == '/' ? left / right : left % right);
}

// The binary operators, loosest first: a level's operands are expressions
// of the levels above it, and the operators of one level join from the left.
enum class OperatorRule {
  SHORT_CIRCUIT,   // OR, AND: one node holds every operand
  BITWISE,         // numbers only, no folding
  COMPARISON,      // numbers or strings on both sides, the string opcode for strings
  ADDITIVE,        // "+" is CAT on strings; folds constants
  MULTIPLICATIVE,  // numbers only; folds constants
};

struct BinaryOperator {
  int token;
  int level;
  OperatorRule rule;
  int opcode;         // SHORT_CIRCUIT: the node kind
  int string_opcode;  // COMPARISON and "+": on strings; -1 where strings are refused
};

const BinaryOperator binary_operators[] = {
    {TOK_OR, 1, OperatorRule::SHORT_CIRCUIT, N_OR, -1},
    {TOK_AND, 2, OperatorRule::SHORT_CIRCUIT, N_AND, -1},
    {'^', 3, OperatorRule::BITWISE, OP_BXOR, -1},
    {'|', 4, OperatorRule::BITWISE, OP_BOR, -1},
    {'&', 5, OperatorRule::BITWISE, OP_BAND, -1},
    {'=', 6, OperatorRule::COMPARISON, OP_EQ, OP_EQS},
    {TOK_NE, 6, OperatorRule::COMPARISON, OP_NE, OP_NES},
    {'<', 7, OperatorRule::COMPARISON, OP_LT, OP_LTS},
    {TOK_LE, 7, OperatorRule::COMPARISON, OP_LE, OP_LES},
    {'>', 7, OperatorRule::COMPARISON, OP_GT, OP_GTS},
    {TOK_GE, 7, OperatorRule::COMPARISON, OP_GE, OP_GES},
    {TOK_SHL, 8, OperatorRule::BITWISE, OP_SHL, -1},
    {TOK_SHR, 8, OperatorRule::BITWISE, OP_SHR, -1},
    {'+', 9, OperatorRule::ADDITIVE, OP_ADD, OP_CAT},
    {'-', 9, OperatorRule::ADDITIVE, OP_SUB, -1},
    {'*', 10, OperatorRule::MULTIPLICATIVE, OP_MUL, -1},
    {'/', 10, OperatorRule::MULTIPLICATIVE, OP_DIV, -1},
    {TOK_MOD, 10, OperatorRule::MULTIPLICATIVE, OP_REM, -1},
};
constexpr int TIGHTEST_BINARY_LEVEL = 10;

// Each token is the operator of one level only.
const BinaryOperator* binary_operator(int token) {
  for (const BinaryOperator& op : binary_operators)
    if (op.token == token) return &op;
  return nullptr;
}

ParseNode* parse_level(CompileContext& cx, int level);

// After the first OR or AND of a run: the node gathers every operand, so the
// generator can thread all the short-circuit branches to one place.
ParseNode* parse_short_circuit(CompileContext& cx, ParseNode* first, const BinaryOperator& op) {
  int operator_column = cx.scanner.token_column;
  require_number(cx, first, op.token, operator_column);
  ParseNode* node = new_node(cx, static_cast<NodeKind>(op.opcode));
  ExprCell* tail = node->cells = new_cell(cx, first);
  int token;
  do {
    ParseNode* next = parse_level(cx, op.level + 1);
    require_number(cx, next, op.token, operator_column);
    tail = tail->next = new_cell(cx, next);
    token = next_token(cx);
    operator_column = cx.scanner.token_column;
  } while (token == op.token);
  push_back_token(cx, token);
  return node;
}

// left op (an expression of the next level), for the rules other than SHORT_CIRCUIT.
ParseNode* parse_infix(CompileContext& cx, ParseNode* left, const BinaryOperator& op) {
  int operator_column = cx.scanner.token_column;
  ParseNode* right = parse_level(cx, op.level + 1);
  if (op.rule == OperatorRule::BITWISE || op.rule == OperatorRule::MULTIPLICATIVE) {
    require_number(cx, left, op.token, operator_column);
    require_number(cx, right, op.token, operator_column);
  }
  if (op.rule != OperatorRule::BITWISE && op.rule != OperatorRule::COMPARISON && is_int_constant(left) &&
      is_int_constant(right)) {
    if (op.rule == OperatorRule::MULTIPLICATIVE)
      left->value = fold_multiplicative(cx, op.token == TOK_MOD ? '%' : op.token, left->value, right->value);
    else
      left->value = wrap16(op.token == '+' ? static_cast<long>(left->value) + right->value
                                           : static_cast<long>(left->value) - right->value);
    free_tree(right);
    return left;
  }
  if (op.rule == OperatorRule::BITWISE || op.rule == OperatorRule::MULTIPLICATIVE)
    return infix_node(cx, op.opcode, left, right, value_type(cx, left));
  TypeKind kind = check_same_kind(cx, left, right);
  if (kind == TYPE_STRING && op.string_opcode < 0) compile_error(cx, "expecting a number");
  int opcode = kind == TYPE_STRING ? op.string_opcode : op.opcode;
  TypeInfo* type = op.rule == OperatorRule::COMPARISON ? &cx.type_integer : value_type(cx, left);
  return infix_node(cx, opcode, left, right, type);
}

// An expression whose operators all bind at least as tightly as level: the
// operands of one operator are those of the tighter levels, so one loop
// climbs the levels instead of one call per level for every operand. The
// operand of the tightest operators ends without a look at the next token,
// so a report about it spans that operand alone.
ParseNode* parse_level(CompileContext& cx, int level) {
  ParseNode* left = parse_prefix(cx);
  if (level > TIGHTEST_BINARY_LEVEL) return left;
  for (;;) {
    int token = next_token(cx);
    const BinaryOperator* op = binary_operator(token);
    if (!op || op->level < level) {
      push_back_token(cx, token);
      return left;
    }
    left = op->rule == OperatorRule::SHORT_CIRCUIT ? parse_short_circuit(cx, left, *op)
                                                   : parse_infix(cx, left, *op);
  }
}

ParseNode* variable_node(CompileContext& cx, Symbol* symbol, Storage storage, int operand) {
  ParseNode* node = new_node(cx, N_VARIABLE);
  node->symbol = symbol;
  node->storage = storage;
  node->operand = operand;
  return node;
}

// A constant becomes its value; only INTEGER constants (and, among the
// globals, routines) exist, so any other is a table fault.
ParseNode* constant_node(CompileContext& cx, const Symbol* symbol, bool routines_allowed) {
  if (symbol->type && symbol->type->kind == TYPE_INTEGER) return integer_node(cx, symbol->value);
  if (routines_allowed && symbol->type && symbol->type->kind == TYPE_FUNCTION) {
    ParseNode* node = new_node(cx, N_FUNCTION);
    node->symbol = const_cast<Symbol*>(symbol);  // for the name in argument errors
    node->type = symbol->type;
    node->value = symbol->value;
    return node;
  }
  compile_error(cx, "unknown constant type");
}

ParseNode* local_node(CompileContext& cx, Symbol* symbol) {
  if (is_constant(symbol)) return constant_node(cx, symbol, false);
  return variable_node(cx, symbol, STORAGE_LOCAL, symbol->address);
}

ParseNode* global_node(CompileContext& cx, Symbol* symbol) {
  if (is_constant(symbol)) return constant_node(cx, symbol, true);
  return variable_node(cx, symbol, STORAGE_GLOBAL, symbol->address);
}

}  // namespace

ParseNode* parse_expr(CompileContext& cx) { return parse_level(cx, 1); }

void compile_expr(CompileContext& cx) {
  ParseNode* tree = parse_expr(cx);
  gen_value(cx, tree);
  free_tree(tree);
}

ParseNode* parse_value_for(CompileContext& cx, ParseNode* place) {
  // The caret of a mismatch points at the value's first character.
  int first = next_token(cx);
  int value_column = cx.scanner.token_column;
  push_back_token(cx, first);
  ParseNode* tree = parse_expr(cx);
  if (holds_strings(value_type(cx, place)) != holds_strings(value_type(cx, tree))) {
    cx.scanner.token_column = value_column;
    compile_error(cx, "types do not match");
  }
  return tree;
}

void compile_value_for(CompileContext& cx, ParseNode* place) {
  ParseNode* tree = parse_value_for(cx, place);
  gen_value(cx, tree);
  free_tree(tree);
}

bool holds_strings(const TypeInfo* type) {
  if (type && type->kind == TYPE_ARRAY) type = type->inner;
  return type && type->kind == TYPE_STRING;
}

ParseNode* resolve_identifier(CompileContext& cx, const char* name) {
  if (cx.scopes.current_function) {
    if (Symbol* local = find_symbol(cx.scopes.locals, name)) {
      map_use(cx, local->map_index);
      return local_node(cx, local);
    }
    TypeInfo* signature = cx.scopes.current_signature;
    if (Symbol* parameter = find_symbol(signature->params, name)) {
      map_use(cx, parameter->map_index);
      return variable_node(cx, parameter, STORAGE_ARGUMENT,
                           parameter_offset(parameter->address, signature->param_count));
    }
  }
  if (Symbol* global = find_symbol(cx.scopes.globals, name)) {
    map_use(cx, global->map_index);
    return global_node(cx, global);
  }
  Symbol* declared = declare_implicit_variable(cx, name);
  map_symbol(cx, declared, SymbolKind::VARIABLE, token_span(cx.scanner));
  if (!cx.scopes.current_function) return variable_node(cx, declared, STORAGE_GLOBAL, declared->address);
  check_frame_room(cx, cx.scopes.current_signature);
  return variable_node(cx, declared, STORAGE_LOCAL, declared->address);
}

namespace {

// Every table in reach of the statement: locals and parameters first.
template <typename Visit>
void visit_names(const CompileContext& cx, Visit visit) {
  if (cx.scopes.current_function) {
    for (const Symbol* local = cx.scopes.locals.head; local; local = local->next) visit(*local);
    for (const Symbol* parameter = cx.scopes.current_signature->params.head; parameter; parameter = parameter->next)
      visit(*parameter);
  }
  for (const Symbol* global = cx.scopes.globals.head; global; global = global->next) visit(*global);
}

}  // namespace

bool is_known_name(const CompileContext& cx, const char* name) {
  if (cx.scopes.current_function &&
      (find_symbol(cx.scopes.locals, name) || find_symbol(cx.scopes.current_signature->params, name)))
    return true;
  return find_symbol(cx.scopes.globals, name) != nullptr;
}

std::vector<std::string> routine_names(const CompileContext& cx, bool subroutines_only) {
  std::vector<std::string> names;
  visit_names(cx, [&](const Symbol& symbol) {
    if (symbol.type && symbol.type->kind == TYPE_FUNCTION && (!subroutines_only || !symbol.type->inner))
      names.push_back(symbol.name);
  });
  return names;
}

std::vector<std::string> array_names(const CompileContext& cx) {
  std::vector<std::string> names;
  visit_names(cx, [&](const Symbol& symbol) {
    if (symbol.type && symbol.type->kind == TYPE_ARRAY) names.push_back(symbol.name);
  });
  return names;
}

ParseNode* parse_subscript(CompileContext& cx, ParseNode* node) {
  int token = next_token(cx);
  if (token != '(') {
    push_back_token(cx, token);
    return node;
  }
  TypeInfo* type = value_type(cx, node);
  if (!type || type->kind != TYPE_ARRAY) compile_error(cx, "expecting an array");
  ParseNode* element = new_node(cx, N_ELEMENT);
  element->left = node;
  element->right = parse_expr(cx);
  token = next_token(cx);
  if (token == ',') {
    element->index2 = parse_expr(cx);
    token = next_token(cx);
  }
  check_token(cx, token, ')');
  return element;
}

ParseNode* parse_sub_call(CompileContext& cx, ParseNode* node) {
  TypeInfo* type = value_type(cx, node);
  if (!type || type->kind != TYPE_FUNCTION) compile_error(cx, "Attempt to call a non-subroutine");
  if (type->inner) compile_error(cx, "attempt to call a function as a subroutine");
  return parse_call(cx, node);
}
