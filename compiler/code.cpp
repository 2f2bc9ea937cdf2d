/*
 * Holds the instruction table and assembles bytecode into a fixed buffer, words low byte first.
 * The emit functions append at next and hand back the offset written, which callers can keep as
 * the head of a chain of unresolved operands. Until its target is known, each such operand stores
 * the offset of another one, and 0 ends the list. Resolving a chain overwrites those links, so a
 * chain can be resolved only once.
 */
#include "code.h"

#include "diag.h"

using namespace bytecode;

namespace bytecode {

const OpcodeInfo opcode_table[OPCODE_COUNT + 1] = {
    {0x00, "HALT", OPERAND_NONE},     {0x01, "BRT", OPERAND_BRANCH},
    {0x02, "BRTSC", OPERAND_BRANCH},  {0x03, "BRF", OPERAND_BRANCH},
    {0x04, "BRFSC", OPERAND_BRANCH},  {0x05, "BR", OPERAND_BRANCH},
    {0x06, "NOT", OPERAND_NONE},      {0x07, "NEG", OPERAND_NONE},
    {0x08, "ADD", OPERAND_NONE},      {0x09, "SUB", OPERAND_NONE},
    {0x0a, "MUL", OPERAND_NONE},      {0x0b, "DIV", OPERAND_NONE},
    {0x0c, "REM", OPERAND_NONE},      {0x0d, "BNOT", OPERAND_NONE},
    {0x0e, "BAND", OPERAND_NONE},     {0x0f, "BOR", OPERAND_NONE},
    {0x10, "BXOR", OPERAND_NONE},     {0x11, "SHL", OPERAND_NONE},
    {0x12, "SHR", OPERAND_NONE},      {0x13, "LT", OPERAND_NONE},
    {0x14, "LE", OPERAND_NONE},       {0x15, "EQ", OPERAND_NONE},
    {0x16, "NE", OPERAND_NONE},       {0x17, "GE", OPERAND_NONE},
    {0x18, "GT", OPERAND_NONE},       {0x19, "CAT", OPERAND_NONE},
    {0x1a, "LTS", OPERAND_NONE},      {0x1b, "LES", OPERAND_NONE},
    {0x1c, "EQS", OPERAND_NONE},      {0x1d, "NES", OPERAND_NONE},
    {0x1e, "GES", OPERAND_NONE},      {0x1f, "GTS", OPERAND_NONE},
    {0x20, "LIT", OPERAND_WORD},      {0x21, "GREF", OPERAND_WORD},
    {0x22, "GSET", OPERAND_WORD},     {0x23, "GREFB", OPERAND_WORD},
    {0x24, "GSETB", OPERAND_WORD},    {0x25, "GREFS", OPERAND_WORD},
    {0x26, "GSETS", OPERAND_WORD},    {0x27, "LOFF", OPERAND_BYTE},
    {0x28, "LREF", OPERAND_BYTE},     {0x29, "LSET", OPERAND_BYTE},
    {0x2a, "LREFB", OPERAND_BYTE},    {0x2b, "LSETB", OPERAND_BYTE},
    {0x2c, "LREFS", OPERAND_BYTE},    {0x2d, "LSETS", OPERAND_BYTE},
    {0x2e, "LDECREF", OPERAND_BYTE},  {0x2f, "AREF1", OPERAND_NONE},
    {0x30, "ASET1", OPERAND_NONE},    {0x31, "AREF2", OPERAND_NONE},
    {0x32, "ASET2", OPERAND_NONE},    {0x33, "AREF1B", OPERAND_NONE},
    {0x34, "ASET1B", OPERAND_NONE},   {0x35, "AREF2B", OPERAND_NONE},
    {0x36, "ASET2B", OPERAND_NONE},   {0x37, "AREF1S", OPERAND_NONE},
    {0x38, "ASET1S", OPERAND_NONE},   {0x39, "AREF2S", OPERAND_NONE},
    {0x3a, "ASET2S", OPERAND_NONE},   {0x3b, "RESERVE", OPERAND_BYTE},
    {0x3c, "CALL", OPERAND_BYTE},     {0x3d, "FRET", OPERAND_NONE},
    {0x3e, "SRET", OPERAND_NONE},     {0x3f, "DUP", OPERAND_NONE},
    {0x40, "DROP", OPERAND_NONE},     {0x41, "PRINTI", OPERAND_BYTE},
    {0x42, "PRINTS", OPERAND_BYTE},   {0x43, "PRINTT", OPERAND_BYTE},
    {0x44, "PRINTN", OPERAND_BYTE},   {0x45, "GETLINE", OPERAND_BYTE},
    {0x46, "INPUTI", OPERAND_BYTE},   {0x47, "INPUTS", OPERAND_BYTE},
    {0, nullptr, OPERAND_NONE},
};

// The table is in code order, so the code is the row's index.
const OpcodeInfo* find_opcode(int code) {
  // The upper bound also shuts out the end row: 0x47 (71) finds INPUTS, while 72 gives null.
  return code >= 0 && code < OPCODE_COUNT ? &opcode_table[code] : nullptr;
}

}  // namespace bytecode

int code_offset(const CodeBuffer& code) { return static_cast<int>(code.next - code.bytes); }

void clear_code(CodeBuffer& code) { code.next = code.bytes; }

int emit_byte(CodeBuffer& code, int byte) {
  if (code.next >= code.bytes + CODE_BUFFER_SIZE) fatal_error("Bytecode buffer overflow");
  int offset = code_offset(code);
  *code.next++ = static_cast<uint8_t>(byte);
  return offset;
}

int emit_word(CodeBuffer& code, int word) {
  // Both bytes must fit before either is written. At offset 32767 one byte is left, enough for
  // emit_byte but not for a word.
  if (code.bytes + CODE_BUFFER_SIZE - code.next < 2) fatal_error("Bytecode buffer overflow");
  int offset = code_offset(code);
  *code.next++ = static_cast<uint8_t>(word);
  *code.next++ = static_cast<uint8_t>(word >> 8);
  return offset;
}

// The result is unsigned, 0 to 65535: a stored -5 reads back as 65531. Chain links are buffer
// offsets below 32768, so they survive the round trip.
int code_word_at(const CodeBuffer& code, int offset) {
  return code.bytes[offset] | (code.bytes[offset + 1] << 8);
}

namespace {

void store_word(CodeBuffer& code, int offset, int word) {
  code.bytes[offset] = static_cast<uint8_t>(word);
  code.bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace

void fix_chain(CodeBuffer& code, int chain, int target) {
  while (chain != 0) {
    // The link must be read before store_word replaces it.
    int link = code_word_at(code, chain);
    // Branches count from the end of their 2-byte operand: an operand at 10 with target 20 gets 20
    // - 12 = 8.
    store_word(code, chain, target - (chain + 2));
    chain = link;
  }
}

void fill_chain(CodeBuffer& code, int chain, int value) {
  while (chain != 0) {
    int link = code_word_at(code, chain);
    store_word(code, chain, value);
    chain = link;
  }
}

int join_chains(CodeBuffer& code, int a, int b) {
  // Offset 0 is no operand, so without this return the loop would read the first code bytes as a
  // link.
  if (b == 0) return a;
  int oldest = b;
  while (int link = code_word_at(code, oldest)) oldest = link;
  // The end of b now leads on to a. With a = 12, 5 and b = 30, 21, the word at 21 becomes 12 and
  // the result runs 30, 21, 12, 5.
  store_word(code, oldest, a);
  return b;
}
