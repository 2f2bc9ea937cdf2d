// The instruction set: the codes in code order, and for each its mnemonic,
// operand, stack effect and the handler of the machine's loop that runs it.
// The loader decodes and checks code by this table. The names live in a
// namespace of their own: the compiler keeps its own table of the same set.
#pragma once

#include <cstdint>

namespace machine_code {

enum Opcode {
  OP_HALT, OP_BRT, OP_BRTSC, OP_BRF, OP_BRFSC, OP_BR, OP_NOT, OP_NEG,
  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_BNOT, OP_BAND, OP_BOR,
  OP_BXOR, OP_SHL, OP_SHR, OP_LT, OP_LE, OP_EQ, OP_NE, OP_GE,
  OP_GT, OP_CAT, OP_LTS, OP_LES, OP_EQS, OP_NES, OP_GES, OP_GTS,
  OP_LIT, OP_GREF, OP_GSET, OP_GREFB, OP_GSETB, OP_GREFS, OP_GSETS, OP_LOFF,
  OP_LREF, OP_LSET, OP_LREFB, OP_LSETB, OP_LREFS, OP_LSETS, OP_LDECREF, OP_AREF1,
  OP_ASET1, OP_AREF2, OP_ASET2, OP_AREF1B, OP_ASET1B, OP_AREF2B, OP_ASET2B, OP_AREF1S,
  OP_ASET1S, OP_AREF2S, OP_ASET2S, OP_RESERVE, OP_CALL, OP_FRET, OP_SRET, OP_DUP,
  OP_DROP, OP_PRINTI, OP_PRINTS, OP_PRINTT, OP_PRINTN, OP_GETLINE, OP_INPUTI, OP_INPUTS,
  OP_COUNT
};

// The machine's loop runs instructions by handler. Instructions that differ
// only in what the compiler knows of their values share one (strings need no
// handlers of their own: ownership travels with the word); RARE ones leave
// the loop for a member function.
#define VM_INSTRUCTION_HANDLERS(X)                                                                      \
  X(HALT) X(BRT) X(BRF) X(BRTSC) X(BRFSC) X(BR) X(NOT) X(NEG) X(BNOT) X(ADD) X(SUB) X(MUL) X(DIV) X(REM) \
  X(BAND) X(BOR) X(BXOR) X(SHL) X(SHR) X(LT) X(LE) X(EQ) X(NE) X(GE) X(GT) X(LIT) X(GREF) X(GREFB)       \
  X(GSET) X(GSETB) X(LOFF) X(LREF) X(LREFB) X(LSET) X(LSETB) X(LDECREF) X(AREF1) X(AREF1B) X(ASET1)      \
  X(ASET1B) X(RESERVE) X(CALL) X(FRET) X(SRET) X(DUP) X(DROP) X(RARE) X(TRAP)

// The operations the translated code fuses with the loads before them
// (translate.h): NAME and the result from `left` and `right`.
#define VM_FUSED_ARITHMETIC(X)                                                               \
  X(ADD, left + right) X(SUB, left - right)                                                  \
  X(MUL, static_cast<int>(static_cast<unsigned>(left) * static_cast<unsigned>(right)))       \
  X(BAND, left & right) X(BOR, left | right) X(BXOR, left ^ right) X(LT, left < right)       \
  X(LE, left <= right) X(EQ, left == right) X(NE, left != right) X(GE, left >= right)        \
  X(GT, left > right)
// Division by a literal, which the translation knows is not 0.
#define VM_FUSED_DIVISION(X) X(DIV, left / right) X(REM, left % right)
#define VM_FUSED_COMPARISONS(X) X(LT, <) X(LE, <=) X(EQ, ==) X(NE, !=) X(GE, >=) X(GT, >)
// The comparisons that end a FOR's step.
#define VM_FOR_COMPARISONS(X) X(LE, <=) X(GE, >=)

// The handlers of the translated code: each stands for a sequence of the
// image's instructions (translate.cpp says which).
#define VM_ARITHMETIC_HANDLERS(name, expression)                                                      \
  X_FUSED(K_##name) X_FUSED(V_##name) X_FUSED(VKSET_##name) X_FUSED(KV_##name) X_FUSED(KSET_##name)     \
  X_FUSED(LK_##name) X_FUSED(L_##name) X_FUSED(VV_##name) X_FUSED(VVADD_##name)
#define VM_DIVISION_HANDLERS(name, expression) X_FUSED(K_##name) X_FUSED(VKSET_##name) X_FUSED(KSET_##name)
#define VM_COMPARISON_HANDLERS(name, op) \
  X_FUSED(BR_##name) X_FUSED(KBR_##name) X_FUSED(VKBR_##name) X_FUSED(LKBR_##name) X_FUSED(VBR_##name) \
  X_FUSED(LBR_##name) X_FUSED(LVBR_##name)
#define VM_FOR_HANDLERS(name, op) X_FUSED(FORKK_##name) X_FUSED(FORKV_##name) X_FUSED(FORVK_##name) \
  X_FUSED(FORVV_##name)
#define VM_OTHER_FUSED_HANDLERS(X_FUSED)                                                                   \
  X_FUSED(FOR_STEP) X_FUSED(PUSH_KV) X_FUSED(PUSH_VV) X_FUSED(ALOAD_KV) X_FUSED(ALOAD_KVB) X_FUSED(ALOAD_KVADD) \
  X_FUSED(ASTORE_KVK) X_FUSED(ASTORE_KVKB)

enum Handler : uint8_t {
#define X_PLAIN(name) H_##name,
#define X_FUSED(name) H_##name,
  VM_INSTRUCTION_HANDLERS(X_PLAIN)
  VM_FUSED_ARITHMETIC(VM_ARITHMETIC_HANDLERS)
  VM_FUSED_DIVISION(VM_DIVISION_HANDLERS)
  VM_FUSED_COMPARISONS(VM_COMPARISON_HANDLERS)
  VM_FOR_COMPARISONS(VM_FOR_HANDLERS)
  VM_OTHER_FUSED_HANDLERS(X_FUSED)
  HANDLER_COUNT
#undef X_PLAIN
#undef X_FUSED
};

enum OperandKind : uint8_t {
  OPERAND_NONE,    // one byte: the code alone
  OPERAND_BYTE,    // the code and one byte
  OPERAND_WORD,    // the code and a little-endian word
  OPERAND_BRANCH,  // the code and a signed word counted from the end of the instruction
};

// What an operand names, which the loader checks.
enum OperandClass : uint8_t {
  CLASS_NONE,
  CLASS_VALUE,     // a literal word or a count
  CLASS_VARIABLE,  // a word index of the variable area
  CLASS_FRAME,     // a signed byte offset from the frame pointer
  CLASS_DEVICE,    // a device number: 0 the console, 1 the display
  CLASS_LATE_DEVICE,  // the same, looked at after the value is taken, as the board does
  CLASS_INPUT,     // a device number that only the console (0) may have
  CLASS_TARGET,    // a code address
};

// Stack effects are word counts, or one of these when the count is not fixed.
enum StackCount : int8_t {
  STACK_OPERAND = -1,           // the byte operand
  STACK_OPERAND_PLUS_ONE = -2,  // the byte operand and one more (a CALL's routine value)
  STACK_VARIES = -3,            // decided at run time (a kept value, a result, a frame)
};

struct InstructionInfo {
  const char* mnemonic;
  OperandKind operand;
  int8_t pops, pushes;
  OperandClass operand_class;
  Handler handler;
};

// Indexed by code, OP_HALT to OP_INPUTS.
extern const InstructionInfo INSTRUCTIONS[OP_COUNT];

// Bytes taken by an instruction with this operand, the code included.
inline unsigned instruction_length(OperandKind operand) {
  return operand == OPERAND_NONE ? 1 : operand == OPERAND_BYTE ? 2 : 3;
}

}  // namespace machine_code
