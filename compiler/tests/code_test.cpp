#include <gtest/gtest.h>

#include "code.h"

TEST(OpcodeTable, HoldsSeventyTwoRowsInCodeOrderThenTheEndRow) {
  for (int code = 0; code < OPCODE_COUNT; ++code) {
    EXPECT_EQ(opcode_table[code].code, code);
    ASSERT_NE(opcode_table[code].mnemonic, nullptr);
  }
  EXPECT_EQ(opcode_table[OPCODE_COUNT].mnemonic, nullptr);
  EXPECT_EQ(opcode_table[OPCODE_COUNT].code, 0);
}
