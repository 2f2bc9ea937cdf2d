/*
 * Checks the opcode table against its lookup function, and the code buffer against exact bytes and
 * offsets. The buffer tests emit code into a fresh context, then read it back as bytes or as
 * words. Several build a chain: each unresolved operand holds the offset of the one emitted before
 * it, 0 ends the list, and the newest offset is its head. Resolving a chain overwrites those
 * links, so links are checked before that step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "code.h"
#include "core_fixture.h"
#include "diag.h"

namespace {

TEST(OpcodeTable, HoldsSeventyTwoRowsInCodeOrderThenTheEndRow) {
  for (int code = 0; code < OPCODE_COUNT; ++code) {
    EXPECT_EQ(opcode_table[code].code, code);
    ASSERT_NE(opcode_table[code].mnemonic, nullptr);
  }
  // The end row shares code 0 with HALT, so its null mnemonic is what tells it apart.
  EXPECT_EQ(opcode_table[OPCODE_COUNT].mnemonic, nullptr);
  EXPECT_EQ(opcode_table[OPCODE_COUNT].code, 0);
}

TEST(OpcodeTable, FormatsFollowTheOperandKinds) {
  const std::pair<int, OperandFormat> rows[] = {
      {OP_HALT, OPERAND_NONE}, {OP_BRT, OPERAND_BRANCH}, {OP_BR, OPERAND_BRANCH},
      {OP_NOT, OPERAND_NONE},  {OP_GTS, OPERAND_NONE},   {OP_LIT, OPERAND_WORD},
      {OP_GSETS, OPERAND_WORD}, {OP_LOFF, OPERAND_BYTE}, {OP_LDECREF, OPERAND_BYTE},
      {OP_AREF1, OPERAND_NONE}, {OP_ASET2S, OPERAND_NONE}, {OP_RESERVE, OPERAND_BYTE},
      {OP_CALL, OPERAND_BYTE}, {OP_DROP, OPERAND_NONE},  {OP_INPUTS, OPERAND_BYTE},
  };
  for (const auto& row : rows) EXPECT_EQ(find_opcode(row.first)->format, row.second) << row.first;
  EXPECT_STREQ(find_opcode(0x47)->mnemonic, "INPUTS");
  // 0x47 is the last code; one past it must give null, not the end row.
  EXPECT_EQ(find_opcode(0x48), nullptr);
  EXPECT_EQ(find_opcode(0xff), nullptr);
}

class CodeBufferTest : public CoreTest {
 protected:
  std::vector<int> bytes(int from, int to) const {
    return std::vector<int>(cx->code + from, cx->code + to);
  }
  // Pads with HALT so that the next emit lands at offset; it does nothing when the buffer is
  // already that long.
  void fill_to(int offset) {
    while (code_offset(*cx) < offset) emit_byte(*cx, OP_HALT);
  }
};

TEST_F(CodeBufferTest, WordsAreLittleEndianAndEmitsReturnTheirOffsets) {
  EXPECT_EQ(emit_byte(*cx, 0x120), 0);  // low 8 bits only
  EXPECT_EQ(emit_word(*cx, 0x1234), 1);
  EXPECT_EQ(emit_word(*cx, -3), 3);
  EXPECT_EQ(code_offset(*cx), 5);
  EXPECT_EQ(bytes(0, 5), (std::vector<int>{0x20, 0x34, 0x12, 0xfd, 0xff}));
}

TEST_F(CodeBufferTest, FullBufferIsABytecodeOverflowAndNothingIsWritten) {
  fill_to(CODE_BUFFER_SIZE - 1);
  // One byte is left and a word needs two, so the emit must fail before storing its first half.
  EXPECT_ABORTS(emit_word(*cx, 0xabcd));
  EXPECT_EQ(captured(), "error: Bytecode buffer overflow\n");
  EXPECT_EQ(code_offset(*cx), CODE_BUFFER_SIZE - 1);
  EXPECT_EQ(emit_byte(*cx, OP_HALT), CODE_BUFFER_SIZE - 1);  // exactly full is accepted
  EXPECT_ABORTS(emit_byte(*cx, OP_HALT));
  EXPECT_EQ(code_offset(*cx), CODE_BUFFER_SIZE);
}

TEST_F(CodeBufferTest, BackwardBranchToItsOwnOpcodeIsMinusThree) {
  int opcode = emit_byte(*cx, OP_BR);
  // A displacement counts from the byte after the operand. Here code_offset is 1, so the operand
  // ends at 3 and 0 - 3 gives -3.
  emit_word(*cx, opcode - (code_offset(*cx) + 2));
  EXPECT_EQ(bytes(0, 3), (std::vector<int>{OP_BR, 0xfd, 0xff}));
}

TEST_F(CodeBufferTest, ForwardChainResolvesEveryBranchToTheTarget) {
  emit_byte(*cx, OP_HALT);
  int chain = 0;
  for (int i = 0; i < 3; ++i) {
    emit_byte(*cx, OP_BRF);
    chain = emit_word(*cx, chain);  // each operand links to the previous one
  }
  EXPECT_EQ(chain, 8);
  EXPECT_EQ(bytes(1, 10), (std::vector<int>{OP_BRF, 0, 0, OP_BRF, 2, 0, OP_BRF, 5, 0}));
  // The operands sit at 2, 5 and 8; each gets 20 minus its own end, hence 16, 13 and 10.
  fix_chain(*cx, chain, 20);
  EXPECT_EQ(code_word_at(*cx, 2), 20 - 4);
  EXPECT_EQ(code_word_at(*cx, 5), 20 - 7);
  EXPECT_EQ(code_word_at(*cx, 8), 20 - 10);
}

TEST_F(CodeBufferTest, FillChainWritesOneValueEverywhere) {
  emit_byte(*cx, OP_HALT);
  int chain = 0;
  for (int i = 0; i < 2; ++i) {
    emit_byte(*cx, OP_LIT);
    chain = emit_word(*cx, chain);
  }
  // Unlike fix_chain, the value is stored as it is, with no adjustment for each operand's
  // position.
  fill_chain(*cx, chain, 0x8012);
  EXPECT_EQ(bytes(1, 7), (std::vector<int>{OP_LIT, 0x12, 0x80, OP_LIT, 0x12, 0x80}));
}

TEST_F(CodeBufferTest, EmptyChainsChangeNothing) {
  emit_byte(*cx, OP_HALT);
  emit_byte(*cx, OP_BR);
  int b = emit_word(*cx, 0);
  fix_chain(*cx, 0, 99);
  fill_chain(*cx, 0, 99);
  EXPECT_EQ(join_chains(*cx, 0, b), b);
  EXPECT_EQ(join_chains(*cx, b, 0), b);
  EXPECT_EQ(bytes(0, 4), (std::vector<int>{OP_HALT, OP_BR, 0, 0}));
}

TEST_F(CodeBufferTest, JoinedChainsResolveTogether) {
  emit_byte(*cx, OP_HALT);
  int a = 0, b = 0;
  emit_byte(*cx, OP_BR);
  a = emit_word(*cx, a);  // 2
  emit_byte(*cx, OP_BRF);
  b = emit_word(*cx, b);  // 5
  emit_byte(*cx, OP_BRF);
  b = emit_word(*cx, b);  // 8
  // Before the join b runs 8, 5, end; afterwards it runs 8, 5, 2, end, so one head reaches all
  // three operands.
  int joined = join_chains(*cx, a, b);
  EXPECT_EQ(joined, 8);
  EXPECT_EQ(code_word_at(*cx, 5), 2);  // b's oldest now leads into a
  fix_chain(*cx, joined, 10);
  EXPECT_EQ(code_word_at(*cx, 2), 6);
  EXPECT_EQ(code_word_at(*cx, 5), 3);
  EXPECT_EQ(code_word_at(*cx, 8), 0);
}

}  // namespace
