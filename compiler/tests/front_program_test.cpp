// Whole programs through the real zorvbasic command: image bytes, the -d
// listing of every kind of statement, INCLUDE lookup, and the examples.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler.h"
#include "front_run.h"
#include "message.h"

namespace {

using front::compile_text;
using front::listing_section;
using testsupport::TempDir;

// Builds the string one character at a time because image bytes include zeros, which would end a
// string made from a plain literal. Only the low 8 bits of a value are kept.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// Writes each value as a 16-bit word, low byte first. Negative values come out in two's
// complement: -100 is 0xff9c and becomes the bytes 9c ff.
std::string words(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) {
    text.push_back(static_cast<char>(value & 0xff));
    text.push_back(static_cast<char>((value >> 8) & 0xff));
  }
  return text;
}

// The header of an image for the kvx target with the default heap.
std::string kvx_header(int code_size, int entry, int data_size, int variable_words) {
  // Data starts at an even offset after the 30-byte header, so an odd code size is rounded up: 14
  // bytes of code give 44, and 1 byte gives 30 + 2 = 32.
  int data_offset = 30 + ((code_size + 1) & ~1);
  // The parts add up to the 30 that the first word states: 7 letters, a zero byte, one word, 2
  // bytes, then nine words (7 + 1 + 2 + 2 + 18). A change to the header layout must be made here
  // and in the offset above.
  return "QKBASIC" + bytes({0}) + words({1}) + bytes({1, 0}) +
         words({30, code_size, entry, data_offset, data_size, variable_words, 100, 1024, 32});
}

// The code is LIT 5, GSET 0, GREF 0, PRINTI, PRINTN and HALT, which take 3 + 3 + 3 + 2 + 2 + 1 =
// 14 bytes. With the 30-byte header that makes 44, and with no initial values no data follows.
TEST(FrontProgram, WorkedExampleIsExactlyFortyFourBytes) {
  TempDir dir;
  front::Compiled compiled = compile_text(dir, "OPTION target = \"kvx\"\nA = 5\nPRINT A\n");
  std::string code = bytes({0x20, 0x05, 0x00, 0x22, 0x00, 0x00, 0x21, 0x00, 0x00, 0x41, 0x00,
                            0x44, 0x00, 0x00});
  EXPECT_EQ(compiled.image, kvx_header(14, 0, 0, 1) + code);
  EXPECT_EQ(compiled.image.size(), 44u);
  // The variable size is one word of 2 bytes and the stack is the header's 100 words, 200 bytes.
  // The total adds variables, stack and heap, 2 + 200 + 1112 = 1314; code is not counted in it.
  EXPECT_EQ(compiled.run.out,
            "code size:     14\nvariable size: 2\nstack size:    200\nheap size:     1112\n"
            "total sram:    1314\n");
}

// Each record is a start word, a word count and the values. A variable without a value ends a
// record, so z at word 2 separates n and b from m. The initializer of m also shows that a line
// break separates values as a comma does, and that fewer values than elements are accepted.
TEST(FrontProgram, InitialValuesFillTheDataRecords) {
  TempDir dir;
  front::Compiled compiled = compile_text(dir,
                                          "OPTION target = \"kvx\"\n"
                                          "DIM n = 7, b AS BYTE = 300, z\n"
                                          "DIM m(2, 3) = {\n"
                                          "  1, 2\n"
                                          "  3\n"
                                          "}\n"
                                          "DIM packed(3) AS BYTE = {1, 2, 3}\n"
                                          "DIM neg = -100\n");
  // n, b, z at words 0 to 2; m's header at 3 and 4, elements 5 to 10;
  // packed's header at 11 and 12, its bytes in 13 and 14; neg at 15.
  std::string data = words({0, 2, 7, 44}) + words({3, 5, 2, 6, 1, 2, 3}) +
                     words({11, 5, 3, 3, 0x0201, 0x0003, -100});
  // The first record holds 7 and 44, because 300 stored in a byte keeps 300 - 256. The array m has
  // 2 and 6 in its header, 6 being its element count, but its record stops after the three given
  // values. The last record runs on from packed into neg, since words 11 to 15 have no gap;
  // packed's bytes 1, 2, 3 become 0x0201 and 0x0003. The records take 4 + 7 + 7 = 18 words, 36
  // bytes. The lone HALT needs one padding byte before them.
  EXPECT_EQ(compiled.image, kvx_header(1, 0, 36, 16) + bytes({0x00, 0x00}) + data);
}

// Five kinds of block, each opened twice in a row, give ten levels. Opening a kind directly inside
// itself checks that a closing line ends the inner block and leaves the outer one open.
TEST(FrontProgram, TenNestedBlocksCompileWithoutLeaks) {
  TempDir dir;
  std::string opened, closed;
  for (const char* block : {"IF a THEN\n", "SELECT a\n", "FOR i = 1 TO 2\n", "DO\n", "DO WHILE a\n"}) {
    opened += block;
    opened += block;
  }
  // The closing lines run in the reverse order of the opening ones, as the innermost block has to
  // end first: the two DO WHILE blocks opened last are closed first, by LOOP UNTIL.
  for (const char* block : {"LOOP UNTIL a\n", "LOOP\n", "NEXT i\n", "END SELECT\n", "END IF\n"}) {
    closed += block;
    closed += block;
  }
  front::Compiled compiled = compile_text(dir, std::string("OPTION target = \"kvx\"\n") + opened + closed);
  // The size report alone: no error, and no leak warning after it.
  EXPECT_EQ(compiled.run.out.rfind("code size:", 0), 0u) << compiled.run.out;
  EXPECT_EQ(compiled.run.out.find("warning"), std::string::npos) << compiled.run.out;
}

struct ListingCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ from the other names in the table.
  const char* name;
  const char* source;  // after OPTION target = "kvx"
  const char* from;    // the listing is compared from this line
  const char* until;   // up to this line
  // Begins with the from line itself and stops just before the until line, so the text must
  // include the blank line that ends a function's section.
  const char* listing;
};

// Operands are stored low byte first. A branch operand counts from the end of its three-byte
// instruction, and the listing shows the target after the #: BR 000a at 0000 goes to 0 + 3 + 0x0a
// = 000d, and BR fff0 at 000d goes to 0x10 - 0x10 = 0000. One-byte frame slots are signed as well,
// so LREF ff reads slot -1. A string operand has its top bit set over the address of the text,
// which follows the code using it: with HALT at 0050, "hi" lies at 0051 and is loaded as 8051.
// Changing an instruction's length therefore moves many later numbers.
const ListingCase listing_cases[] = {
    {"FunctionFrames",
     "DEF F$(A, S$)\n"
     "  DIM n(4)\n"
     "  DIM t$\n"
     "  x = A\n"
     "  F$ = S$\n"
     "END DEF\n"
     "SUB P(q() AS BYTE, b AS BYTE)\n"
     "  PRINT b; q(1)\n"
     "END SUB\n"
     "DIM k(2) AS BYTE\n"
     "PRINT F$(1, \"hi\")\n"
     "CALL P(k, 3)\n"
     "P(k, 4)\n",
     "F$:", "constants:",
     // Result slot at -2, A at -1, S$ at 0; n's header at 3 and 4, its
     // elements at 5 to 8, t$ at 9, the implicit x at 10.
     "F$:\n"
     "0000 3b 08    RESERVE 08\n"
     "0002 20 04 00 LIT 0004\n"
     "0005 29 03    LSET 03\n"
     "0007 20 04 00 LIT 0004\n"
     "000a 29 04    LSET 04\n"
     "000c 28 ff    LREF ff\n"
     "000e 29 0a    LSET 0a\n"
     "0010 2c 00    LREFS 00\n"
     "0012 2d fe    LSETS fe\n"
     "0014 2e 00    LDECREF 00\n"
     "0016 2e 09    LDECREF 09\n"
     "0018 3d       FRET\n"
     "arguments:\n"
     "  0000: F$ 0000\n"
     "  0001: A 0000\n"
     "  0002: S$ 0000\n"
     "locals:\n"
     "  0005: n 0000\n"
     "  0009: t$ 0000\n"
     "  000a: x 0000\n"
     "\n"
     // F$ ended at the odd address 0x19: P starts after a zero byte.
     "P:\n"
     "001a 3b 00    RESERVE 00\n"
     "001c 2a 00    LREFB 00\n"
     "001e 41 00    PRINTI 00\n"
     "0020 28 ff    LREF ff\n"
     "0022 20 01 00 LIT 0001\n"
     "0025 33       AREF1B\n"
     "0026 41 00    PRINTI 00\n"
     "0028 44 00    PRINTN 00\n"
     "002a 3e       SRET\n"
     "arguments:\n"
     "  0001: q 0000\n"
     "  0002: b 0000\n"
     "\n"
     "main:\n"
     "002b 20 00 00 LIT 0000\n"
     "002e 20 01 00 LIT 0001\n"
     "0031 20 51 80 LIT 8051\n"
     "0034 3c 02    CALL 02\n"
     "0036 42 00    PRINTS 00\n"
     "0038 44 00    PRINTN 00\n"
     "003a 20 1a 00 LIT 001a\n"
     "003d 20 02 00 LIT 0002\n"
     "0040 20 03 00 LIT 0003\n"
     "0043 3c 02    CALL 02\n"
     "0045 20 1a 00 LIT 001a\n"
     "0048 20 02 00 LIT 0002\n"
     "004b 20 04 00 LIT 0004\n"
     "004e 3c 02    CALL 02\n"
     "0050 00       HALT\n"},
    {"DeclarationsMayPrecedeFunctions",
     "DIM g(2) = {1}\n"
     "DEF K = 1\n"
     "lab:\n"
     "SUB S()\n"
     "END SUB\n",
     "S:", "main:",
     "S:\n"
     "0000 3b 00    RESERVE 00\n"
     "0002 3e       SRET\n"
     "\n"},
    {"EndSubClosesADefAndEndDefASub",
     "DEF G\n"
     "END SUB\n"
     "SUB H\n"
     "END DEF\n",
     "G:", "main:",
     "G:\n"
     "0000 3b 00    RESERVE 00\n"
     "0002 3d       FRET\n"
     "arguments:\n"
     "  0000: G 0000\n"
     "\n"
     "H:\n"
     "0004 3b 00    RESERVE 00\n"
     "0006 3e       SRET\n"
     "\n"},
    {"LocalConstantsAndStrings",
     "SUB S(a$)\n"
     "  DEF K = 5\n"
     "  DIM m$(2)\n"
     "  x$ = a$\n"
     "  a$ = x$ + \"!\"\n"
     "  y = K\n"
     "END SUB\n",
     "S:", "main:",
     // Local strings use LREF and LSET, parameters LREFS and LSETS; both are
     // released; the string array is not.
     "S:\n"
     "0000 3b 06    RESERVE 06\n"
     "0002 20 02 00 LIT 0002\n"
     "0005 29 03    LSET 03\n"
     "0007 20 02 00 LIT 0002\n"
     "000a 29 04    LSET 04\n"
     "000c 2c 00    LREFS 00\n"
     "000e 29 07    LSET 07\n"
     "0010 28 07    LREF 07\n"
     "0012 20 22 80 LIT 8022\n"
     "0015 19       CAT\n"
     "0016 2d 00    LSETS 00\n"
     "0018 20 05 00 LIT 0005\n"
     "001b 29 08    LSET 08\n"
     "001d 2e 00    LDECREF 00\n"
     "001f 2e 07    LDECREF 07\n"
     "0021 3e       SRET\n"
     "arguments:\n"
     "  0001: a$ 0000\n"
     "locals:\n"
     "  K 0005\n"
     "  0005: m$ 0000\n"
     "  0007: x$ 0000\n"
     "  0008: y 0000\n"
     "\n"},
    {"GotoForwardAndBack",
     "top:\n"
     "GOTO down\n"
     "GOTO down\n"
     "PRINT 1\n"
     "down: GOTO top\n",
     "main:", "constants:",
     "main:\n"
     "0000 05 0a 00 BR 000a # 000d\n"
     "0003 05 07 00 BR 0007 # 000d\n"
     "0006 20 01 00 LIT 0001\n"
     "0009 41 00    PRINTI 00\n"
     "000b 44 00    PRINTN 00\n"
     "000d 05 f0 ff BR fff0 # 0000\n"
     "0010 00       HALT\n"},
    {"IfElseIfElse",
     "IF a THEN\n"
     "  b = 1\n"
     "ELSE IF a = 2 THEN\n"
     "  b = 2\n"
     "ELSE\n"
     "  b = 3\n"
     "END IF\n"
     "IF a THEN IF b THEN a = 1\n"
     "IF a THEN\n"
     "END IF\n",
     "main:", "constants:",
     "main:\n"
     "0000 21 00 00 GREF 0000\n"
     "0003 03 09 00 BRF 0009 # 000f\n"
     "0006 20 01 00 LIT 0001\n"
     "0009 22 01 00 GSET 0001\n"
     "000c 05 19 00 BR 0019 # 0028\n"
     "000f 21 00 00 GREF 0000\n"
     "0012 20 02 00 LIT 0002\n"
     "0015 15       EQ\n"
     "0016 03 09 00 BRF 0009 # 0022\n"
     "0019 20 02 00 LIT 0002\n"
     "001c 22 01 00 GSET 0001\n"
     "001f 05 06 00 BR 0006 # 0028\n"
     "0022 20 03 00 LIT 0003\n"
     "0025 22 01 00 GSET 0001\n"
     "0028 21 00 00 GREF 0000\n"
     "002b 03 0c 00 BRF 000c # 003a\n"
     "002e 21 01 00 GREF 0001\n"
     "0031 03 06 00 BRF 0006 # 003a\n"
     "0034 20 01 00 LIT 0001\n"
     "0037 22 00 00 GSET 0000\n"
     "003a 21 00 00 GREF 0000\n"
     "003d 03 00 00 BRF 0000 # 0040\n"
     "0040 00       HALT\n"},
    {"SelectWithListsRangesAndCaseElse",
     "SELECT a\n"
     "CASE 1, 3 TO 5, 9\n"
     "  b = 4\n"
     "CASE 7\n"
     "CASE ELSE\n"
     "  b = 5\n"
     "END SELECT\n"
     "SELECT 3\n"
     "END SELECT\n",
     "main:", "constants:",
     "main:\n"
     "0000 21 00 00 GREF 0000\n"
     "0003 3f       DUP\n"
     "0004 20 01 00 LIT 0001\n"
     "0007 15       EQ\n"
     "0008 01 18 00 BRT 0018 # 0023\n"
     "000b 3f       DUP\n"
     "000c 20 03 00 LIT 0003\n"
     "000f 17       GE\n"
     "0010 03 08 00 BRF 0008 # 001b\n"
     "0013 3f       DUP\n"
     "0014 20 05 00 LIT 0005\n"
     "0017 14       LE\n"
     "0018 01 08 00 BRT 0008 # 0023\n"
     "001b 3f       DUP\n"
     "001c 20 09 00 LIT 0009\n"
     "001f 15       EQ\n"
     "0020 03 09 00 BRF 0009 # 002c\n"
     "0023 20 04 00 LIT 0004\n"
     "0026 22 01 00 GSET 0001\n"
     "0029 05 11 00 BR 0011 # 003d\n"
     "002c 3f       DUP\n"
     "002d 20 07 00 LIT 0007\n"
     "0030 15       EQ\n"
     "0031 03 03 00 BRF 0003 # 0037\n"
     "0034 05 06 00 BR 0006 # 003d\n"
     "0037 20 05 00 LIT 0005\n"
     "003a 22 01 00 GSET 0001\n"
     "003d 40       DROP\n"
     "003e 20 03 00 LIT 0003\n"
     "0041 40       DROP\n"
     "0042 00       HALT\n"},
    {"ForWithAndWithoutStep",
     "FOR i = 10 TO 1 STEP -2\n"
     "NEXT i\n"
     "FOR j = 1 TO n\n"
     "  PRINT j\n"
     "NEXT j\n"
     "FOR k = 1 TO 2 STEP n\n"
     "NEXT k\n",
     "main:", "constants:",
     "main:\n"
     "0000 20 0a 00 LIT 000a\n"
     "0003 22 00 00 GSET 0000\n"
     "0006 21 00 00 GREF 0000\n"
     "0009 20 01 00 LIT 0001\n"
     "000c 17       GE\n"
     "000d 01 0d 00 BRT 000d # 001d\n"
     "0010 05 0d 00 BR 000d # 0020\n"
     "0013 21 00 00 GREF 0000\n"
     "0016 20 fe ff LIT fffe\n"
     "0019 08       ADD\n"
     "001a 05 e6 ff BR ffe6 # 0003\n"
     "001d 05 f3 ff BR fff3 # 0013\n"
     "0020 20 01 00 LIT 0001\n"
     "0023 22 01 00 GSET 0001\n"
     "0026 21 01 00 GREF 0001\n"
     "0029 21 02 00 GREF 0002\n"
     "002c 14       LE\n"
     "002d 01 0d 00 BRT 000d # 003d\n"
     "0030 05 14 00 BR 0014 # 0047\n"
     "0033 21 01 00 GREF 0001\n"
     "0036 20 01 00 LIT 0001\n"
     "0039 08       ADD\n"
     "003a 05 e6 ff BR ffe6 # 0023\n"
     "003d 21 01 00 GREF 0001\n"
     "0040 41 00    PRINTI 00\n"
     "0042 44 00    PRINTN 00\n"
     "0044 05 ec ff BR ffec # 0033\n"
     // A step known only at run time: its sign chooses the test.
     "0047 20 01 00 LIT 0001\n"
     "004a 22 03 00 GSET 0003\n"
     "004d 21 03 00 GREF 0003\n"
     "0050 20 02 00 LIT 0002\n"
     "0053 21 02 00 GREF 0002\n"
     "0056 20 00 00 LIT 0000\n"
     "0059 13       LT\n"
     "005a 01 04 00 BRT 0004 # 0061\n"
     "005d 14       LE\n"
     "005e 05 01 00 BR 0001 # 0062\n"
     "0061 17       GE\n"
     "0062 01 0d 00 BRT 000d # 0072\n"
     "0065 05 0d 00 BR 000d # 0075\n"
     "0068 21 03 00 GREF 0003\n"
     "006b 21 02 00 GREF 0002\n"
     "006e 08       ADD\n"
     "006f 05 d8 ff BR ffd8 # 004a\n"
     "0072 05 f3 ff BR fff3 # 0068\n"
     "0075 00       HALT\n"},
    {"EveryDoAndLoopForm",
     "DO\n"
     "LOOP WHILE a\n"
     "DO UNTIL a\n"
     "LOOP\n"
     "DO WHILE a\n"
     "LOOP UNTIL a\n",
     "main:", "constants:",
     "main:\n"
     "0000 21 00 00 GREF 0000\n"
     "0003 01 fa ff BRT fffa # 0000\n"
     "0006 21 00 00 GREF 0000\n"
     "0009 01 03 00 BRT 0003 # 000f\n"
     "000c 05 f7 ff BR fff7 # 0006\n"
     "000f 21 00 00 GREF 0000\n"
     "0012 03 06 00 BRF 0006 # 001b\n"
     "0015 21 00 00 GREF 0000\n"
     "0018 03 f4 ff BRF fff4 # 000f\n"
     "001b 00       HALT\n"},
    {"PrintAndDisplaySeparators",
     "PRINT\n"
     "DISPLAY\n"
     "PRINT a;\n"
     "PRINT a,\n"
     "PRINT a, b\n"
     "DISPLAY \"x\" 1;\n",
     "main:", "constants:",
     "main:\n"
     "0000 44 00    PRINTN 00\n"
     "0002 44 01    PRINTN 01\n"
     "0004 21 00 00 GREF 0000\n"
     "0007 41 00    PRINTI 00\n"
     "0009 21 00 00 GREF 0000\n"
     "000c 41 00    PRINTI 00\n"
     "000e 43 00    PRINTT 00\n"
     "0010 21 00 00 GREF 0000\n"
     "0013 41 00    PRINTI 00\n"
     "0015 43 00    PRINTT 00\n"
     "0017 21 01 00 GREF 0001\n"
     "001a 41 00    PRINTI 00\n"
     "001c 44 00    PRINTN 00\n"
     "001e 20 29 80 LIT 8029\n"
     "0021 42 01    PRINTS 01\n"
     "0023 20 01 00 LIT 0001\n"
     "0026 41 01    PRINTI 01\n"
     "0028 00       HALT\n"},
    {"InputWithPromptAndVariables",
     "DIM a(3)\n"
     "INPUT \"name\"; n$, a(2)\n"
     "INPUT\n"
     "INPUT \"go\";\n",
     "main:", "constants:",
     // Both prompts follow the code, newest first: "go" at 0x1f, "name" at 0x22.
     "main:\n"
     "0000 20 22 80 LIT 8022\n"
     "0003 42 00    PRINTS 00\n"
     "0005 45 00    GETLINE 00\n"
     "0007 47 00    INPUTS 00\n"
     "0009 26 05 00 GSETS 0005\n"
     "000c 20 02 00 LIT 0002\n"
     "000f 20 02 00 LIT 0002\n"
     "0012 46 00    INPUTI 00\n"
     "0014 30       ASET1\n"
     "0015 45 00    GETLINE 00\n"
     "0017 20 1f 80 LIT 801f\n"
     "001a 42 00    PRINTS 00\n"
     "001c 45 00    GETLINE 00\n"
     "001e 00       HALT\n"},
    {"LabelLineWithAStatement",
     "again: PRINT 1\n"
     "GOTO again\n",
     "main:", "constants:",
     "main:\n"
     "0000 20 01 00 LIT 0001\n"
     "0003 41 00    PRINTI 00\n"
     "0005 44 00    PRINTN 00\n"
     "0007 05 f6 ff BR fff6 # 0000\n"
     "000a 00       HALT\n"},
};

// Has no state of its own: each row of the table becomes a separate test with its own temporary
// directory, so one wrong listing does not hide the others.
class FrontListing : public ::testing::TestWithParam<ListingCase> {};

// Compiles the row's source with the listing switched on, cuts out the section between the two
// marker lines and compares it as exact text. Addresses, raw bytes and spacing count as much as
// the instruction names.
TEST_P(FrontListing, MatchesTheExpectedListing) {
  const ListingCase& c = GetParam();
  TempDir dir;
  front::Compiled compiled = compile_text(dir, std::string("OPTION target = \"kvx\"\n") + c.source, true);
  // A mismatch prints the whole output, because a section that was not found is easier to explain
  // from the full listing than from the cut.
  EXPECT_EQ(listing_section(compiled.run.out, c.from, c.until), c.listing) << compiled.run.out;
  // The section compared above can end before the end of the output, so a warning printed outside
  // it needs its own check.
  EXPECT_EQ(compiled.run.out.find("warning"), std::string::npos) << compiled.run.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, FrontListing, ::testing::ValuesIn(listing_cases),
                         [](const ::testing::TestParamInfo<ListingCase>& info) {
                           // Names the tests after the rows instead of by index, so adding a row
                           // does not rename the others.
                           return std::string(info.param.name);
                         });

// The window replaces the message output: everything zorvbasic -d prints
// reaches that sink, down to the leak report, and nothing goes around it.
TEST(FrontListing, AReplacedMessageOutputReceivesTheWholeListing) {
  // Compiles one source twice, first by the command in its own process and then by calling
  // compile_file in this one, and expects the sink to receive exactly what the command printed.
  TempDir dir;
  // The source mixes a string function with arguments and locals, a negative constant, an empty
  // SUB, initial data and a label, so that many different parts of the listing pass through the
  // sink.
  std::string source =
      "OPTION target = \"kvx\"\n"
      "DEF K = -100\n"
      "DEF F$(A, S$)\n"
      "DIM l, n$\n"
      "F$ = S$ + \"!\"\n"
      "END DEF\n"
      "SUB S\n"
      "END SUB\n"
      "DIM g(2) = {1, 2}\n"
      "top: PRINT F$(K, \"x\")\n"
      "GOTO top\n";
  front::Compiled by_program = compile_text(dir, source, true);
  // Without this check, two outputs that both lack the listing would compare equal and the test
  // would prove nothing.
  ASSERT_NE(by_program.run.out.find("arguments:\n"), std::string::npos) << by_program.run.out;

  // Static because a lambda without captures can name a static variable but not an ordinary local
  // one.
  static std::string received;
  // The string outlives the test, so a repeated run in the same process would otherwise start with
  // the old text.
  received.clear();
  // The text is appended by its length, so the sink does not depend on a terminating zero.
  message_set_sink([](const char* text, size_t length) { received.append(text, length); });
  // Capturing starts only once the sink is in place; whatever still reaches standard output then
  // must have gone around it.
  testing::internal::CaptureStdout();
  // Reads the prog.bas that compile_text left in dir, but writes to another image name so the
  // first image stays as it was. The last argument asks for the listing, as true does above.
  // Success is 1 here, the reverse of the command's exit status 0.
  int compiled = compile_file(dir.file("prog.bas").c_str(), dir.file("sink.bai").c_str(), 1);
  std::string around_the_sink = testing::internal::GetCapturedStdout();
  // Taken out before the checks, so that messages from later tests do not end up in this test's
  // string.
  message_set_sink(nullptr);

  EXPECT_EQ(compiled, 1);
  EXPECT_EQ(around_the_sink, "");
  EXPECT_EQ(received, by_program.run.out);
}

// A kit laid out as installed: bin/zorvbasic beside include/.
class FrontInclude : public ::testing::Test {
 protected:
  // Runs before each test, on a fresh directory. A failed assertion here keeps the test body from
  // running on half a kit.
  void SetUp() override {
    // Parents come before their children because create_directory makes a single level. It returns
    // false for a directory that already exists, which also fails the assertion.
    for (const char* sub : {"/kit", "/kit/bin", "/kit/include", "/work"})
      ASSERT_TRUE(std::filesystem::create_directory(dir.path() + sub));
    program = dir.path() + "/kit/bin/zorvbasic" + EXECUTABLE_SUFFIX;
    // The program is copied into the kit because the tests expect it to find include/ from its own
    // place; started from the build directory it would not see the files written here. copy_file
    // throws if the copy fails.
    std::filesystem::copy_file(ZORVBASIC_PATH, program);
  }

  // Compiles in work/, which is apart from the kit, so a file found in kit/include cannot have
  // come from the working directory. The listing is on, letting tests read constants and code from
  // the output.
  front::Compiled compile(const std::string& source) {
    dir.write("work/prog.bas", source);
    return front::compile_at(dir.path() + "/work", "prog.bas", true, program);
  }

  TempDir dir;
  // Path of the copied command, set in SetUp; compile passes it on in place of the built one.
  std::string program;
};

// kitlib.bas exists only in the kit and must be found there. same.bas exists in both places with
// different values, so the value of WHERE tells which copy was read.
TEST_F(FrontInclude, LooksInTheWorkingDirectoryFirstThenInTheKit) {
  dir.write("kit/include/kitlib.bas", "DEF TWICE(X)\n  TWICE = X * 2\nEND DEF\n");
  dir.write("kit/include/same.bas", "DEF WHERE = 2\n");
  dir.write("work/same.bas", "DEF WHERE = 1\n");
  front::Compiled compiled = compile(
      "OPTION target = \"kvx\"\nINCLUDE \"kitlib.bas\"\nINCLUDE \"same.bas\"\nPRINT TWICE(WHERE)\n");
  // The body of TWICE at address 0000 proves that the kit's file was found and compiled.
  EXPECT_NE(compiled.run.out.find("TWICE:\n0000 3b 00    RESERVE 00\n"), std::string::npos)
      << compiled.run.out;
  EXPECT_NE(compiled.run.out.find("  WHERE 0001\n"), std::string::npos) << compiled.run.out;
  // TWICE takes 11 bytes, so main starts at 000b; unlike a function, it is not moved to an even
  // address. The call loads the function's address 0000 and then the argument 0001. Reading the
  // kit's same.bas would have loaded 0002.
  EXPECT_NE(compiled.run.out.find("main:\n000b 20 00 00 LIT 0000\n000e 20 01 00 LIT 0001\n"),
            std::string::npos)
      << compiled.run.out;
}

TEST_F(FrontInclude, AnErrorInAnIncludedFileNamesThatFile) {
  // The bad line is second in both lib.bas and the INCLUDE's own file, so the file name in the
  // report is what tells them apart.
  dir.write("work/lib.bas", "REM fine\nx = = 1\n");
  front::Compiled compiled = compile("OPTION target = \"kvx\"\nINCLUDE \"lib.bas\"\nPRINT 1\n");
  // Comparing the whole output also shows that compilation stops at the first error. The source
  // line is indented by 4, so the caret after 8 spaces marks column 5, the second equals sign.
  EXPECT_EQ(compiled.run.out,
            "error: Expecting a primary expression\n"
            "  file 'lib.bas', line 2\n"
            "    x = = 1\n\n"
            "        ^\n");
}

// The line under a report may point into an included file that has ended.
TEST_F(FrontInclude, ACauseInAnIncludedFileIsNamedAfterItEnded) {
  // The FOR stays open when loop.bas ends, so the error is found only later, in prog.bas. Its file
  // and line have to be remembered from where the loop was opened.
  dir.write("work/loop.bas", "REM opens a loop\nFOR i = 1 TO 2\n");
  dir.write("work/jump.bas", "REM jumps away\nGOTO away\n");
  EXPECT_EQ(compile("OPTION target = \"kvx\"\nINCLUDE \"loop.bas\"\nPRINT i\n").run.out,
            "error: FOR without a matching NEXT\n"
            "  the FOR is in file 'loop.bas', line 2\n");
  // An unknown label is an error only once the program has been read to its end, as it could still
  // be defined later. The report therefore names the remembered place of the GOTO.
  EXPECT_EQ(compile("OPTION target = \"kvx\"\nINCLUDE \"jump.bas\"\nPRINT 1\n").run.out,
            "error: undefined label: away\n"
            "  the first GOTO away is in file 'jump.bas', line 2\n");
}

// Every example a user starts from compiles, with its includes found in the
// directory it is compiled in.
TEST(FrontExamples, EveryExampleCompiles) {
  // The examples are compiled as copies, which keeps images and maps out of the examples
  // directory.
  TempDir dir;
  std::vector<std::string> programs;
  DIR* examples = opendir(EXAMPLES_DIR);
  // Stops the test here, as readdir must not be given a null pointer.
  ASSERT_NE(examples, nullptr);
  while (dirent* entry = readdir(examples)) {
    std::string name = entry->d_name;
    // The length is tested first: for the entry "." the subtraction 1 - 4 would wrap to a huge
    // position and substr would throw.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".bas") continue;
    // Libraries are copied as well, and compiling waits for a second loop, because a program may
    // include a file that readdir returns after it.
    dir.write(name, testsupport::read_file(std::string(EXAMPLES_DIR) + "/" + name));
    // Library files are included by the programs, not compiled alone.
    if (name.find("lib") == std::string::npos) programs.push_back(name);
  }
  closedir(examples);
  // readdir returns names in no fixed order; sorting keeps the order of failures the same on each
  // machine.
  std::sort(programs.begin(), programs.end());
  // An examples directory without programs would otherwise pass, as the loop below would check
  // nothing.
  ASSERT_FALSE(programs.empty());
  for (const std::string& name : programs) {
    // The programs share one directory, so each finds the copied libraries beside it.
    front::Compiled compiled = front::compile_in(dir, name);
    // The size report alone: no error, and no leak warning after it.
    EXPECT_EQ(compiled.run.out.rfind("code size:", 0), 0u) << name << "\n" << compiled.run.out;
    EXPECT_EQ(compiled.run.out.find("warning"), std::string::npos) << name << "\n" << compiled.run.out;
    // The last line of the size report, which shows that the report was printed to its end.
    EXPECT_NE(compiled.run.out.find("total sram:"), std::string::npos) << name;
    // The header alone is 30 bytes, and even an empty program adds a HALT, so a complete image is
    // larger than that.
    EXPECT_GT(compiled.image.size(), 30u) << name;
  }
}

}  // namespace
