/*
 * Supplies the constant table that tells, for an instruction code, how many bytes follow it and
 * how it moves the stack. A row is reached by using the code as the index, its operand kind gives
 * the length through instruction_length, and the two counts are words popped and pushed.
 */
#include "opcodes.h"

namespace {

// Short names that keep the rows narrow. They are negative, so a reader must test for them before
// adding a count to a stack depth: RESERVE 3 pushes three words, and CALL 2 pops three, two
// arguments and the routine value.
constexpr int8_t N = STACK_OPERAND, N1 = STACK_OPERAND_PLUS_ONE, V = STACK_VARIES;

}  // namespace

// Rows must stand in the order of enum Opcode. The bound rejects a surplus row but not a missing
// one: that would move the later rows down one code and leave a zeroed last row with a null
// mnemonic. BRTSC and BRFSC push V because the tested value may be kept.
const InstructionInfo INSTRUCTIONS[OP_COUNT] = {
    {"HALT", OPERAND_NONE, 0, 0},      {"BRT", OPERAND_BRANCH, 1, 0},     {"BRTSC", OPERAND_BRANCH, 1, V},
    {"BRF", OPERAND_BRANCH, 1, 0},     {"BRFSC", OPERAND_BRANCH, 1, V},   {"BR", OPERAND_BRANCH, 0, 0},
    {"NOT", OPERAND_NONE, 1, 1},       {"NEG", OPERAND_NONE, 1, 1},       {"ADD", OPERAND_NONE, 2, 1},
    {"SUB", OPERAND_NONE, 2, 1},       {"MUL", OPERAND_NONE, 2, 1},       {"DIV", OPERAND_NONE, 2, 1},
    {"REM", OPERAND_NONE, 2, 1},       {"BNOT", OPERAND_NONE, 1, 1},      {"BAND", OPERAND_NONE, 2, 1},
    {"BOR", OPERAND_NONE, 2, 1},       {"BXOR", OPERAND_NONE, 2, 1},      {"SHL", OPERAND_NONE, 2, 1},
    {"SHR", OPERAND_NONE, 2, 1},       {"LT", OPERAND_NONE, 2, 1},        {"LE", OPERAND_NONE, 2, 1},
    {"EQ", OPERAND_NONE, 2, 1},        {"NE", OPERAND_NONE, 2, 1},        {"GE", OPERAND_NONE, 2, 1},
    {"GT", OPERAND_NONE, 2, 1},        {"CAT", OPERAND_NONE, 2, 1},       {"LTS", OPERAND_NONE, 2, 1},
    {"LES", OPERAND_NONE, 2, 1},       {"EQS", OPERAND_NONE, 2, 1},       {"NES", OPERAND_NONE, 2, 1},
    {"GES", OPERAND_NONE, 2, 1},       {"GTS", OPERAND_NONE, 2, 1},       {"LIT", OPERAND_WORD, 0, 1},
    {"GREF", OPERAND_WORD, 0, 1},      {"GSET", OPERAND_WORD, 1, 0},      {"GREFB", OPERAND_WORD, 0, 1},
    {"GSETB", OPERAND_WORD, 1, 0},     {"GREFS", OPERAND_WORD, 0, 1},     {"GSETS", OPERAND_WORD, 1, 0},
    {"LOFF", OPERAND_BYTE, 0, 1},      {"LREF", OPERAND_BYTE, 0, 1},      {"LSET", OPERAND_BYTE, 1, 0},
    {"LREFB", OPERAND_BYTE, 0, 1},     {"LSETB", OPERAND_BYTE, 1, 0},     {"LREFS", OPERAND_BYTE, 0, 1},
    {"LSETS", OPERAND_BYTE, 1, 0},     {"LDECREF", OPERAND_BYTE, 0, 0},   {"AREF1", OPERAND_NONE, 2, 1},
    {"ASET1", OPERAND_NONE, 3, 0},     {"AREF2", OPERAND_NONE, 3, 1},     {"ASET2", OPERAND_NONE, 4, 0},
    {"AREF1B", OPERAND_NONE, 2, 1},    {"ASET1B", OPERAND_NONE, 3, 0},    {"AREF2B", OPERAND_NONE, 3, 1},
    {"ASET2B", OPERAND_NONE, 4, 0},    {"AREF1S", OPERAND_NONE, 2, 1},    {"ASET1S", OPERAND_NONE, 3, 0},
    {"AREF2S", OPERAND_NONE, 3, 1},    {"ASET2S", OPERAND_NONE, 4, 0},    {"RESERVE", OPERAND_BYTE, 0, N},
    {"CALL", OPERAND_BYTE, N1, V},     {"FRET", OPERAND_NONE, V, V},      {"SRET", OPERAND_NONE, V, V},
    {"DUP", OPERAND_NONE, 1, 2},       {"DROP", OPERAND_NONE, 1, 0},      {"PRINTI", OPERAND_BYTE, 1, 0},
    {"PRINTS", OPERAND_BYTE, 1, 0},    {"PRINTT", OPERAND_BYTE, 0, 0},    {"PRINTN", OPERAND_BYTE, 0, 0},
    {"GETLINE", OPERAND_BYTE, 0, 0},   {"INPUTI", OPERAND_BYTE, 0, 1},    {"INPUTS", OPERAND_BYTE, 0, 1},
};
