// The instruction set: the codes in code order, and for each its mnemonic,
// operand and stack effect. The loader decodes and checks code by this table.
#pragma once

#include <cstdint>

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

enum OperandKind : uint8_t {
  OPERAND_NONE,    // one byte: the code alone
  OPERAND_BYTE,    // the code and one byte
  OPERAND_WORD,    // the code and a little-endian word
  OPERAND_BRANCH,  // the code and a signed word counted from the end of the instruction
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
};

// Indexed by code, OP_HALT to OP_INPUTS.
extern const InstructionInfo INSTRUCTIONS[OP_COUNT];

// Bytes taken by an instruction with this operand, the code included.
inline unsigned instruction_length(OperandKind operand) {
  return operand == OPERAND_NONE ? 1 : operand == OPERAND_BYTE ? 2 : 3;
}
