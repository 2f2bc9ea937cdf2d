// IF, SELECT, FOR and the DO forms. Forward branches wait in fix-up chains
// kept in their block record; backward branches get their offset at once.
#include <string>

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


// A forward branch: its operand joins chain; returns the new chain.
int emit_forward(CompileContext& cx, int opcode, int chain) {
  // The operand holds the previous head until the chain is resolved. A first branch with its
  // operand at 8 stores 0 and returns 8; a second at 20 stores 8 and returns 20.
  emit_byte(cx.code, opcode);
  return emit_word(cx.code, chain);
}

void emit_backward(CompileContext& cx, int opcode, int target) {
  emit_byte(cx.code, opcode);
  // With the opcode written, code_offset is the operand's own offset, and 2 more is its end. An
  // operand at 41 going back to 10 gets 10 - 43 = -33.
  emit_word(cx.code, target - (code_offset(cx.code) + 2));
}

// Makes the chain's branches land on the next byte emitted; an empty chain does nothing. The
// caller's chain variable is not cleared.
void resolve_here(CompileContext& cx, int chain) { fix_chain(cx.code, chain, code_offset(cx.code)); }

// Only the innermost block counts, so a NEXT is refused while an IF opened inside the FOR is still
// open. An empty stack gives BLOCK_NONE and fails as well.
void require_top(CompileContext& cx, int kind, const char* message) {
  if (top_block_kind(cx.blocks) != kind) compile_error(cx, "%s", message);
}

// The statements that open a block of each kind, or give it its kind.
const char* const opener_names[] = {nullptr, "IF", "ELSE", "SELECT", "CASE ELSE", "FOR", "DO"};

// What a block still open at the end of a function or the source is called.
const char* const open_messages[] = {
    nullptr,
    "IF without a matching END IF",
    "ELSE without a matching END IF",
    "SELECT without a matching END SELECT",
    "CASE ELSE without a matching END SELECT",
    "FOR without a matching NEXT",
    "DO without a matching LOOP",
};

// The statement after THEN must open and close nothing: the one-line IF
// resolves the top record when the line ends, and that must be its own.
void check_one_line_statement(CompileContext& cx, int token) {
  // A nested IF is let through here: its one-line form pops its own record, and a block form left
  // open is caught by check_if_record_kept.
  const char* message = nullptr;
  switch (token) {
    case TOK_ELSE_IF: message = "ELSE IF without a matching IF"; break;
    case TOK_ELSE: message = "ELSE without a matching IF"; break;
    case TOK_END_IF: message = "END IF without a matching IF"; break;
    case TOK_SELECT: message = "SELECT without a matching END SELECT"; break;
    case TOK_CASE: message = "CASE without a matching SELECT"; break;
    case TOK_END_SELECT: message = "END SELECT without a matching SELECT"; break;
    case TOK_FOR: message = "FOR without a matching NEXT"; break;
    case TOK_NEXT: message = "NEXT without a matching FOR"; break;
    case TOK_DO:
    case TOK_DO_WHILE:
    case TOK_DO_UNTIL: message = "DO without a matching LOOP"; break;
    case TOK_LOOP:
    case TOK_LOOP_WHILE:
    case TOK_LOOP_UNTIL: message = "LOOP without a matching DO"; break;
  }
  if (message) compile_error(cx, "%s", message);
}

// A label's statement escapes the check of the first token, so what the
// statement did to the IF's record is looked at afterwards as well.
void check_if_record_kept(CompileContext& cx, int depth, const BlockRecord& before) {
  if (cx.blocks.top > depth) compile_error(cx, "%s", open_messages[top_block_kind(cx.blocks)]);
  if (cx.blocks.top < depth) compile_error(cx, "END IF without a matching IF");
  const BlockRecord& after = top_block(cx.blocks);
  if (after.kind != before.kind) compile_error(cx, "ELSE without a matching IF");
  if (after.next_test != before.next_test || after.to_end != before.to_end)
    compile_error(cx, "ELSE IF without a matching IF");
}

void compile_one_line_if(CompileContext& cx, int token) {
  check_one_line_statement(cx, token);
  int depth = cx.blocks.top;
  BlockRecord before = top_block(cx.blocks);
  compile_statement(cx, token);
  check_if_record_kept(cx, depth, before);
  // Only next_test needs resolving: to_end started at 0 and the check above found it unchanged.
  resolve_here(cx, top_block(cx.blocks).next_test);
  pop_block(cx.blocks);
}

// A CASE value is of the selector's kind: a string is compared with a string
// by its text, a number with a number.
void compile_case_value(CompileContext& cx, bool strings) {
  // Peeks at the first token for its column, so that a type error points at the start of the value
  // and not at where parsing stopped.
  int first = next_token(cx);
  int value_column = cx.scanner.token_column;
  push_back_token(cx, first);
  ParseNode* tree = parse_expr(cx);
  if (holds_strings(value_type(cx, tree)) != strings) {
    cx.scanner.token_column = value_column;
    compile_error(cx, "types do not match");
  }
  gen_value(cx, tree);
  free_tree(tree);
}

// One item of a CASE list: a value, or a range low TO high.
void compile_case_item(CompileContext& cx, int& low_chain) {
  // A range whose low test failed goes on to this item.
  if (low_chain) {
    resolve_here(cx, low_chain);
    low_chain = 0;
  }
  bool strings = top_block(cx.blocks).strings_selected;
  // The comparison uses up the copy, leaving the selector for later items and for the next CASE.
  emit_byte(cx.code, OP_DUP);
  compile_case_value(cx, strings);
  int token = next_token(cx);
  if (token == TOK_TO) {
    emit_byte(cx.code, strings ? OP_GES : OP_GE);
    // Below the low bound the high test is skipped. For 1 TO 5, a selector of 0 branches away
    // here, while 7 goes on and fails 7 <= 5.
    low_chain = emit_forward(cx, OP_BRF, 0);
    emit_byte(cx.code, OP_DUP);
    compile_case_value(cx, strings);
    emit_byte(cx.code, strings ? OP_LES : OP_LE);
  } else {
    push_back_token(cx, token);
    emit_byte(cx.code, strings ? OP_EQS : OP_EQ);
  }
}

void compile_case_else(CompileContext& cx) {
  require_top(cx, BLOCK_SELECT, "CASE ELSE without a matching SELECT");
  BlockRecord& block = top_block(cx.blocks);
  // Only a CASE after the first has a body before it to jump out of; that jump goes to END SELECT.
  if (block.before_first_case) block.before_first_case = false;
  else block.to_end = emit_forward(cx, OP_BR, block.to_end);
  resolve_here(cx, block.next_test);
  block.next_test = 0;
  block.kind = BLOCK_CASE_ELSE;
  block.opened = current_position(cx.scanner);
  expect_token(cx, TOK_EOL);
}

void compile_case_list(CompileContext& cx) {
  require_top(cx, BLOCK_SELECT, "CASE without a matching SELECT");
  BlockRecord& block = top_block(cx.blocks);
  if (block.before_first_case) block.before_first_case = false;
  else block.to_end = emit_forward(cx, OP_BR, block.to_end);
  resolve_here(cx, block.next_test);
  block.next_test = 0;
  int low_chain = 0;
  int match_chain = 0;
  int token;
  for (;;) {
    compile_case_item(cx, low_chain);
    token = next_token(cx);
    if (token != ',') break;
    // An item before a comma jumps to the body on a match and falls into the next item otherwise.
    match_chain = emit_forward(cx, OP_BRT, match_chain);
  }
  block.next_test = emit_forward(cx, OP_BRF, block.next_test);
  // When the last item is a range, its low test fails to the same place as its high test;
  // otherwise low_chain is 0 and nothing changes.
  block.next_test = join_chains(cx.code, block.next_test, low_chain);
  resolve_here(cx, match_chain);
  check_token(cx, token, TOK_EOL);
}

}  // namespace

BlockRecord& push_block(BlockStack& blocks, int kind, const SourcePosition& opened) {
  if (blocks.top + 1 >= BLOCK_DEPTH_MAX) fatal_error("statements too deeply nested");
  BlockRecord& block = blocks.records[++blocks.top];
  // A slot is reused after a pop, and stale chains left in it would be resolved into the new code.
  block = BlockRecord();
  block.kind = kind;
  block.opened = opened;
  return block;
}

void pop_block(BlockStack& blocks) { --blocks.top; }

BlockRecord& top_block(BlockStack& blocks) { return blocks.records[blocks.top]; }

int top_block_kind(const BlockStack& blocks) {
  return blocks.top < 0 ? BLOCK_NONE : blocks.records[blocks.top].kind;
}

void compile_if(CompileContext& cx) {
  compile_expr(cx);
  expect_token(cx, TOK_THEN);
  BlockRecord& block = push_block(cx.blocks, BLOCK_IF, current_position(cx.scanner));
  // A false condition goes to the next ELSE IF or ELSE, or past the END IF.
  block.next_test = emit_forward(cx, OP_BRF, 0);
  int token = next_token(cx);
  if (token != TOK_EOL) compile_one_line_if(cx, token);
}

void compile_else_if(CompileContext& cx) {
  require_top(cx, BLOCK_IF, "ELSE IF without a matching IF");
  BlockRecord& block = top_block(cx.blocks);
  // The finished branch must jump away before next_test lands; in the other order a failed test
  // would hit this jump and skip the new condition.
  block.to_end = emit_forward(cx, OP_BR, block.to_end);
  resolve_here(cx, block.next_test);
  compile_expr(cx);
  expect_token(cx, TOK_THEN);
  block.next_test = emit_forward(cx, OP_BRF, 0);
  expect_token(cx, TOK_EOL);
}

void compile_else(CompileContext& cx) {
  require_top(cx, BLOCK_IF, "ELSE without a matching IF");
  BlockRecord& block = top_block(cx.blocks);
  block.to_end = emit_forward(cx, OP_BR, block.to_end);
  resolve_here(cx, block.next_test);
  // Its operands now hold offsets, and END IF would follow them as links if the chain were kept.
  block.next_test = 0;
  block.kind = BLOCK_ELSE;
  block.opened = current_position(cx.scanner);
  expect_token(cx, TOK_EOL);
}

void compile_end_if(CompileContext& cx) {
  int kind = top_block_kind(cx.blocks);
  if (kind != BLOCK_IF && kind != BLOCK_ELSE) compile_error(cx, "END IF without a matching IF");
  BlockRecord& block = top_block(cx.blocks);
  resolve_here(cx, block.next_test);
  resolve_here(cx, block.to_end);
  pop_block(cx.blocks);
  expect_token(cx, TOK_EOL);
}

void compile_select(CompileContext& cx) {
  ParseNode* selector = parse_expr(cx);
  bool strings = holds_strings(value_type(cx, selector));
  gen_value(cx, selector);  // the selector stays on the stack until END SELECT
  free_tree(selector);
  BlockRecord& block = push_block(cx.blocks, BLOCK_SELECT, current_position(cx.scanner));
  block.before_first_case = true;
  block.strings_selected = strings;
  expect_token(cx, TOK_EOL);
}

void compile_case(CompileContext& cx) {
  int token = next_token(cx);
  if (token == TOK_ELSE) {
    compile_case_else(cx);
    return;
  }
  push_back_token(cx, token);
  compile_case_list(cx);
}

void compile_end_select(CompileContext& cx) {
  int kind = top_block_kind(cx.blocks);
  if (kind != BLOCK_SELECT && kind != BLOCK_CASE_ELSE)
    compile_error(cx, "END SELECT without a matching SELECT");
  BlockRecord& block = top_block(cx.blocks);
  // Both chains land before the DROP, so a matched body and a selector that matched nothing alike
  // remove the selector from the stack.
  resolve_here(cx, block.next_test);
  resolve_here(cx, block.to_end);
  pop_block(cx.blocks);
  emit_byte(cx.code, OP_DROP);
  expect_token(cx, TOK_EOL);
}

// The loop's test: LE, or GE for a step known to be negative; a step known
// only at run time is computed once more for its sign.
void emit_loop_test(CompileContext& cx, ParseNode* step) {
  // The value and the limit are on the stack, so LE asks value <= limit. No step means 1, and a
  // constant 0 counts as upward.
  if (!step || (is_int_constant(step) && step->value >= 0)) {
    emit_byte(cx.code, OP_LE);
    return;
  }
  if (is_int_constant(step)) {
    emit_byte(cx.code, OP_GE);
    return;
  }
  // The sign test leaves value and limit beneath it. With step -2, value 5 and limit 1, -2 < 0
  // branches to GE and 5 >= 1 enters the body.
  gen_value(cx, step);
  emit_byte(cx.code, OP_LIT);
  emit_word(cx.code, 0);
  emit_byte(cx.code, OP_LT);
  int counting_down = emit_forward(cx, OP_BRT, 0);
  emit_byte(cx.code, OP_LE);
  int tested = emit_forward(cx, OP_BR, 0);
  resolve_here(cx, counting_down);
  emit_byte(cx.code, OP_GE);
  resolve_here(cx, tested);
}

// start, L0: store, load, limit, test, BRT body, BR exit,
// step: load, step, ADD, BR L0, body: ... NEXT: BR step, exit:
void compile_for(CompileContext& cx) {
  BlockRecord& block = push_block(cx.blocks, BLOCK_FOR, current_position(cx.scanner));
  expect_token(cx, TOK_IDENTIFIER);
  ParseNode* variable = resolve_identifier(cx, cx.scanner.token_text);
  // The loop counts, so its variable, start, limit and step are numbers.
  TypeInfo* type = value_type(cx, variable);
  if (!type || type->kind != TYPE_INTEGER) compile_error(cx, "expecting a number");
  block.counter = variable->symbol;
  LvalueDesc place;
  gen_lvalue(cx, variable, place);
  expect_token(cx, '=');
  compile_value_for(cx, variable);
  int loop_test = code_offset(cx.code);
  emit_access(cx, ACCESS_STORE, place);
  emit_access(cx, ACCESS_LOAD, place);
  expect_token(cx, TOK_TO);
  // Only parsed for now: STEP has to be read before the test can be chosen. Its code falls inside
  // the loop, so the limit is worked out again on each pass.
  ParseNode* limit = parse_value_for(cx, variable);
  ParseNode* step = nullptr;
  int token = next_token(cx);
  if (token == TOK_STEP) {
    step = parse_value_for(cx, variable);
    token = next_token(cx);
  }
  gen_value(cx, limit);
  free_tree(limit);
  emit_loop_test(cx, step);
  int body_chain = emit_forward(cx, OP_BRT, 0);
  block.loop_exit = emit_forward(cx, OP_BR, 0);
  // NEXT returns to the increment, not to the test. Placing it before the body lets the step's
  // tree be used and freed here, and NEXT needs only this offset.
  block.loop_start = code_offset(cx.code);
  emit_access(cx, ACCESS_LOAD, place);
  if (step) {
    gen_value(cx, step);
    free_tree(step);
  } else {
    emit_byte(cx.code, OP_LIT);
    emit_word(cx.code, 1);
  }
  emit_byte(cx.code, OP_ADD);
  emit_backward(cx, OP_BR, loop_test);
  resolve_here(cx, body_chain);
  free_tree(variable);
  check_token(cx, token, TOK_EOL);
}

void compile_next(CompileContext& cx) {
  require_top(cx, BLOCK_FOR, "NEXT without a matching FOR");
  expect_token(cx, TOK_IDENTIFIER);
  ParseNode* named = resolve_identifier(cx, cx.scanner.token_text);
  BlockRecord& block = top_block(cx.blocks);
  // Symbols are compared, not spellings. The answer is kept because the tree is freed before the
  // error is raised.
  bool matches = named->kind == N_VARIABLE && named->symbol == block.counter;
  free_tree(named);
  if (!matches)
    compile_error_noting(cx, position_note(std::string("FOR ") + block.counter->name, block.opened),
                         "NEXT variable does not match its FOR");
  emit_backward(cx, OP_BR, block.loop_start);
  resolve_here(cx, block.loop_exit);
  pop_block(cx.blocks);
  expect_token(cx, TOK_EOL);
}

void compile_do(CompileContext& cx, int token) {
  BlockRecord& block = push_block(cx.blocks, BLOCK_DO, current_position(cx.scanner));
  // Taken before the condition, so that going back from LOOP runs a DO WHILE or DO UNTIL test
  // again.
  block.loop_start = code_offset(cx.code);
  if (token != TOK_DO) {
    compile_expr(cx);
    block.loop_exit = emit_forward(cx, token == TOK_DO_WHILE ? OP_BRF : OP_BRT, 0);
  }
  expect_token(cx, TOK_EOL);
}

void compile_loop(CompileContext& cx, int token) {
  require_top(cx, BLOCK_DO, "LOOP without a matching DO");
  BlockRecord& block = top_block(cx.blocks);
  if (token == TOK_LOOP) {
    emit_backward(cx, OP_BR, block.loop_start);
  } else {
    compile_expr(cx);
    // The senses are the reverse of those in compile_do, since this branch repeats the loop where
    // that one leaves it.
    emit_backward(cx, token == TOK_LOOP_WHILE ? OP_BRT : OP_BRF, block.loop_start);
  }
  resolve_here(cx, block.loop_exit);
  pop_block(cx.blocks);
  expect_token(cx, TOK_EOL);
}

void check_blocks_closed(CompileContext& cx, bool at_source_end) {
  int kind = top_block_kind(cx.blocks);
  // Entry 0 of both name tables is null, so an empty stack must return here. Otherwise only the
  // innermost open block is reported.
  if (kind == BLOCK_NONE) return;
  DiagnosticNote opener = position_note(opener_names[kind], top_block(cx.blocks).opened);
  if (at_source_end) fatal_error_noting(opener, "%s", open_messages[kind]);
  compile_error_noting(cx, opener, "%s", open_messages[kind]);
}
