#include "codegen.h"

#include "code.h"
#include "context.h"
#include "diag.h"
#include "symbols.h"

using namespace bytecode;

namespace {

// One row of opcodes per storage and operation, by the kind of the place:
// INTEGER, BYTE, STRING, array. A zero entry never happens for a kind the
// language can reach; the message names the table that lacked it.
struct AccessRow {
  int opcodes[4];
  const char* internal_error;
};

const AccessRow global_rows[2] = {
    {{OP_GREF, OP_GREFB, OP_GREFS, OP_LIT}, "internal error: GREF_inst"},
    {{OP_GSET, OP_GSETB, OP_GSETS, OP_GSET}, "internal error: GSET_inst"},
};
// Parameters hold their strings with reference counts of their own, so they
// use the string forms; a local array's name stands for its frame address.
const AccessRow argument_rows[2] = {
    {{OP_LREF, OP_LREFB, OP_LREFS, OP_LREF}, "internal error: AREF_inst"},
    {{OP_LSET, OP_LSETB, OP_LSETS, OP_LSET}, "internal error: ASET_inst"},
};
const AccessRow local_rows[2] = {
    {{OP_LREF, OP_LREFB, OP_LREF, OP_LOFF}, "internal error: LREF_inst"},
    {{OP_LSET, OP_LSETB, OP_LSET, OP_LSET}, "internal error: LSET_inst"},
};
// Indexed by operation, then by the number of indexes less one.
const AccessRow element_rows[2][2] = {
    {{{OP_AREF1, OP_AREF1B, OP_AREF1S, OP_AREF1}, "internal error: AREF1_inst"},
     {{OP_AREF2, OP_AREF2B, OP_AREF2S, OP_AREF2}, "internal error: AREF2_inst"}},
    {{{OP_ASET1, OP_ASET1B, OP_ASET1S, OP_ASET1}, "internal error: ASET1_inst"},
     {{OP_ASET2, OP_ASET2B, OP_ASET2S, OP_ASET2}, "internal error: ASET2_inst"}},
};

int access_opcode(const AccessRow& row, const TypeInfo* type) {
  int kind = type ? type->kind : 0;
  if (kind < TYPE_INTEGER || kind > TYPE_ARRAY) fatal_error("%s", row.internal_error);
  return row.opcodes[kind - TYPE_INTEGER];
}

void emit_frame_access(CompileContext& cx, const AccessRow* rows, AccessOperation operation,
                       const LvalueDesc& desc) {
  emit_byte(cx.code, access_opcode(rows[operation], desc.type));
  emit_byte(cx.code, desc.operand);
}

void emit_global_access(CompileContext& cx, AccessOperation operation, const LvalueDesc& desc) {
  emit_byte(cx.code, access_opcode(global_rows[operation], desc.type));
  emit_word(cx.code, desc.operand);
}

void emit_element_access(CompileContext& cx, AccessOperation operation, const LvalueDesc& desc) {
  emit_byte(cx.code, access_opcode(element_rows[operation][desc.operand - 1], desc.type));
}

// OR and AND: every operand but the last is followed by a branch that keeps
// the deciding value and skips the rest; all branches land after the last.
void gen_short_circuit(CompileContext& cx, const ParseNode* node, int branch_opcode) {
  const ExprCell* cell = node->cells;
  gen_value(cx, cell->node);
  int chain = 0;
  for (cell = cell->next; cell; cell = cell->next) {
    emit_byte(cx.code, branch_opcode);
    chain = emit_word(cx.code, chain);
    gen_value(cx, cell->node);
  }
  fix_chain(cx.code, chain, code_offset(cx.code));
}

void gen_literal(CompileContext& cx, int value) {
  emit_byte(cx.code, OP_LIT);
  emit_word(cx.code, value);
}

}  // namespace

void emit_access(CompileContext& cx, AccessOperation operation, const LvalueDesc& place) {
  switch (place.storage) {
    case STORAGE_NONE: return;
    case STORAGE_GLOBAL: emit_global_access(cx, operation, place); return;
    case STORAGE_ARGUMENT: emit_frame_access(cx, argument_rows, operation, place); return;
    case STORAGE_LOCAL: emit_frame_access(cx, local_rows, operation, place); return;
    case STORAGE_ELEMENT: emit_element_access(cx, operation, place); return;
  }
}

void gen_access(CompileContext& cx, ParseNode* node, LvalueDesc& desc) {
  desc.type = node_type(cx, node);
  desc.storage = STORAGE_NONE;
  desc.operand = 0;
  switch (node->kind) {
    case N_VARIABLE:
      desc.storage = node->storage;
      desc.operand = node->operand;
      break;
    case N_STRING:
      emit_byte(cx.code, OP_LIT);
      emit_word(cx.code, reference_string(cx, node->literal, code_offset(cx.code)));
      break;
    case N_INTEGER:
    case N_FUNCTION:
      gen_literal(cx, node->value);
      break;
    case N_PREFIX:
      gen_value(cx, node->left);
      emit_byte(cx.code, node->opcode);
      break;
    case N_INFIX:
      gen_value(cx, node->left);
      gen_value(cx, node->right);
      emit_byte(cx.code, node->opcode);
      break;
    case N_ELEMENT:
      gen_value(cx, node->left);
      gen_value(cx, node->right);
      if (node->index2) gen_value(cx, node->index2);
      desc.storage = STORAGE_ELEMENT;
      desc.operand = node->index2 ? 2 : 1;
      break;
    case N_CALL:
      gen_value(cx, node->left);
      for (const ExprCell* cell = node->cells; cell; cell = cell->next) gen_value(cx, cell->node);
      emit_byte(cx.code, OP_CALL);
      emit_byte(cx.code, node->arg_count);
      break;
    case N_OR:
      gen_short_circuit(cx, node, OP_BRTSC);
      break;
    case N_AND:
      gen_short_circuit(cx, node, OP_BRFSC);
      break;
  }
}

void gen_value(CompileContext& cx, ParseNode* node) {
  LvalueDesc desc;
  gen_access(cx, node, desc);
  emit_access(cx, ACCESS_LOAD, desc);
}

void gen_lvalue(CompileContext& cx, ParseNode* node, LvalueDesc& desc) {
  gen_access(cx, node, desc);
  if (desc.storage == STORAGE_NONE) compile_error(cx, "Expecting an lvalue");
}
