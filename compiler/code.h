// The instruction set of the board's stack machine, the code buffer in which
// one function at a time is assembled, and the fix-up chains that thread
// forward references through the operand words themselves.
#pragma once

#include <cstdint>


// The names of the instruction set live in a namespace of their own: the
// board's machine keeps its own table of the same set, and both may be
// linked into one program.
namespace bytecode {

enum OperandFormat : int {
  OPERAND_NONE = 0,    // 1-byte instruction
  OPERAND_BYTE = 1,    // opcode and one byte
  OPERAND_WORD = 2,    // opcode and a little-endian word
  OPERAND_BRANCH = 3,  // opcode and a signed offset from the end of the operand
};

struct OpcodeInfo {
  int code;
  const char* mnemonic;  // null in the end row
  OperandFormat format;
};

enum Opcode : uint8_t {
  OP_HALT = 0x00, OP_BRT, OP_BRTSC, OP_BRF, OP_BRFSC, OP_BR, OP_NOT, OP_NEG,
  OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_BNOT, OP_BAND, OP_BOR,
  OP_BXOR, OP_SHL, OP_SHR, OP_LT, OP_LE, OP_EQ, OP_NE, OP_GE,
  OP_GT, OP_CAT, OP_LTS, OP_LES, OP_EQS, OP_NES, OP_GES, OP_GTS,
  OP_LIT, OP_GREF, OP_GSET, OP_GREFB, OP_GSETB, OP_GREFS, OP_GSETS, OP_LOFF,
  OP_LREF, OP_LSET, OP_LREFB, OP_LSETB, OP_LREFS, OP_LSETS, OP_LDECREF, OP_AREF1,
  OP_ASET1, OP_AREF2, OP_ASET2, OP_AREF1B, OP_ASET1B, OP_AREF2B, OP_ASET2B, OP_AREF1S,
  OP_ASET1S, OP_AREF2S, OP_ASET2S, OP_RESERVE, OP_CALL, OP_FRET, OP_SRET, OP_DUP,
  OP_DROP, OP_PRINTI, OP_PRINTS, OP_PRINTT, OP_PRINTN, OP_GETLINE, OP_INPUTI, OP_INPUTS,
};

constexpr int OPCODE_COUNT = 72;
// One row per code 0x00 to 0x47 in code order, then the end row.
extern const OpcodeInfo opcode_table[OPCODE_COUNT + 1];

// The row for an opcode, or null when the code is not an instruction.
const OpcodeInfo* find_opcode(int code);

}  // namespace bytecode

constexpr int CODE_BUFFER_SIZE = 32768;  // bytes of code per function

// The code of the function being compiled; emptied when it is written to the image.
struct CodeBuffer {
  uint8_t bytes[CODE_BUFFER_SIZE];
  uint8_t* next;  // where the next byte goes; bytes when empty
};

int code_offset(const CodeBuffer& code);
// Both return the offset they wrote at; a full buffer is a fatal error.
int emit_byte(CodeBuffer& code, int byte);
int emit_word(CodeBuffer& code, int word);
void clear_code(CodeBuffer& code);

// Chains are named by the offset of their newest operand; 0 is the empty chain.
void fix_chain(CodeBuffer& code, int chain, int target);  // branch offsets to target
void fill_chain(CodeBuffer& code, int chain, int value);  // one absolute value
int join_chains(CodeBuffer& code, int a, int b);

// The 16-bit word stored at a code offset.
int code_word_at(const CodeBuffer& code, int offset);
