/*
 * Pins the exact text of the compiler's listings, down to the blanks between columns. The
 * instruction tests pass handmade bytes with a chosen address, and the symbol tests fill the
 * tables directly, so no source is compiled. Output is appended to the fixture's captured()
 * string, which is why tests clear it before they list symbols.
 */
#include <string>
#include <vector>

#include "code.h"
#include "core_fixture.h"
#include "listing.h"
#include "symbols.h"

using namespace bytecode;

namespace {

class ListingTest : public CoreTest {
 protected:
  // The line list_instruction prints for the bytes placed at address.
  std::string line_for(int address, const std::vector<uint8_t>& bytes, int expected_length) {
    captured().clear();
    // The return value is the instruction's length in bytes, the distance to the next one.
    EXPECT_EQ(list_instruction(captured(), address, bytes.data(), 0), expected_length);
    return captured();
  }
};

TEST_F(ListingTest, InstructionLinesFollowTheOperandFormat) {
  EXPECT_EQ(line_for(0x0000, {OP_RESERVE, 0x02}, 2), "0000 3b 02    RESERVE 02\n");
  EXPECT_EQ(line_for(0x0005, {OP_LIT, 0x34, 0x12}, 3), "0005 20 34 12 LIT 1234\n");
  // A branch counts from the following instruction, and its operand is signed: 0x0010 + 3 - 3 is
  // 0x0010 again. The BRF below gives 0x0100 + 3 + 0x10 = 0x0113.
  EXPECT_EQ(line_for(0x0010, {OP_BR, 0xfd, 0xff}, 3), "0010 05 fd ff BR fffd # 0010\n");
  EXPECT_EQ(line_for(0x0020, {OP_SRET}, 1), "0020 3e       SRET\n");
  EXPECT_EQ(line_for(0x0100, {OP_BRF, 0x10, 0x00}, 3), "0100 03 10 00 BRF 0010 # 0113\n");
  // An unknown code is listed as a single byte.
  EXPECT_EQ(line_for(0x0007, {0x48}, 1), "0007 48       <UNKNOWN>\n");
}

TEST_F(ListingTest, CodeIsListedInstructionByInstructionFromItsImageAddress) {
  const uint8_t code[] = {OP_RESERVE, 0, OP_LIT, 1, 0, OP_CALL, 1, OP_SRET};
  list_code(captured(), 0x40, code, sizeof code);
  EXPECT_EQ(captured(), "0040 3b 00    RESERVE 00\n"
                        "0042 20 01 00 LIT 0001\n"
                        "0045 3c 01    CALL 01\n"
                        "0047 3e       SRET\n");
}

TEST_F(ListingTest, SymbolDumpListsConstantsThenVariables) {
  add_symbol(cx->arena, cx->scopes.globals, "A", CLASS_VARIABLE, &cx->type_integer, 0, 0);
  // Negative values print with all 32 bits, -100 as ffffff9c, others with at least four digits.
  add_constant(*cx, "LOW", -100);
  // Routines are listed among the constants, by symbol value: 2 * 10 + 1 = 21, hex 0015.
  add_routine(*cx, "WAITFORVSYNC", "", "", 10);
  add_symbol(cx->arena, cx->scopes.globals, "S$", CLASS_VARIABLE, &cx->type_string, 0x12, 0);
  add_constant(*cx, "LOW", 1);  // a duplicate is listed too
  captured().clear();
  dump_symbols(captured(), cx->scopes.globals, true);
  // Without headings the constants still come first, although A was added before them.
  dump_symbols(captured(), cx->scopes.globals, false);
  EXPECT_EQ(captured(),
            "constants:\n"
            "  LOW ffffff9c\n"
            "  WAITFORVSYNC 0015\n"
            "  LOW 0001\n"
            "variables:\n"
            "  0000: A 0000\n"
            "  0012: S$ 0000\n"
            "  LOW ffffff9c\n"
            "  WAITFORVSYNC 0015\n"
            "  LOW 0001\n"
            "  0000: A 0000\n"
            "  0012: S$ 0000\n");
}

TEST_F(ListingTest, EmptyTableWithHeadingsPrintsNothing) {
  captured().clear();
  dump_symbols(captured(), cx->scopes.locals, true);
  EXPECT_EQ(captured(), "");
}

}  // namespace
