#include <string>
#include <vector>

#include "code.h"
#include "core_fixture.h"
#include "diag.h"
#include "image.h"
#include "symbols.h"

using namespace bytecode;

namespace {

using Bytes = std::vector<int>;

class ImageTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    open_image(*cx);
    cx->image.header.target = 1;
    cx->image.header.heap_bytes = 1024;
    cx->image.header.heap_handles = 32;
  }

  void emit(const Bytes& bytes) {
    for (int b : bytes) emit_byte(cx->code, b);
  }

  // LIT of a string literal, as the code generator emits it.
  void emit_string(const char* text) {
    StringLiteral* literal = intern_string(*cx, text);
    emit_byte(cx->code, OP_LIT);
    emit_word(cx->code, reference_string(*cx, literal, code_offset(cx->code)));
  }

  // The image as built, as it is written to its file.
  Bytes file_bytes(size_t from = 0) const {
    const std::string& contents = cx->image.bytes;
    Bytes bytes;
    for (size_t i = from; i < contents.size(); ++i) bytes.push_back(static_cast<unsigned char>(contents[i]));
    return bytes;
  }
};

TEST_F(ImageTest, MainProgramWithoutDataIsHeaderAndCode) {
  cx->image.data_words = 1;
  emit({OP_LIT, 0x05, 0x00, OP_GSET, 0x00, 0x00});
  finish_image(*cx);
  EXPECT_EQ(file_bytes(), (Bytes{'Q', 'K', 'B', 'A', 'S', 'I', 'C', 0,  // magic
                                 1, 0,       // version
                                 1, 0,       // target, reserved
                                 30, 0,      // code offset
                                 7, 0,       // code size
                                 0, 0,       // entry
                                 38, 0,      // data offset
                                 0, 0,       // data size
                                 1, 0,       // variable words
                                 100, 0,     // stack words
                                 0, 4,       // heap bytes
                                 32, 0,      // heap handles
                                 OP_LIT, 5, 0, OP_GSET, 0, 0, OP_HALT}));
  EXPECT_EQ(cx->size_report, "code size:     7\n"
                        "variable size: 2\n"
                        "stack size:    200\n"
                        "heap size:     1112\n"
                        "total sram:    1314\n");
}

TEST_F(ImageTest, NonzeroDataWordsAreWrittenAsRuns) {
  const int16_t data[] = {5, 0, 0, 7, 8};
  for (int16_t word : data) cx->image.data[cx->image.data_words++] = word;
  finish_image(*cx);
  Bytes bytes = file_bytes();
  ASSERT_EQ(bytes.size(), 46u);
  EXPECT_EQ(bytes[14], 1);   // code size: HALT alone
  EXPECT_EQ(bytes[18], 32);  // data offset, even
  EXPECT_EQ(bytes[20], 14);  // data size
  EXPECT_EQ(bytes[22], 5);   // variable words
  EXPECT_EQ(Bytes(bytes.begin() + 30, bytes.end()),
            (Bytes{OP_HALT, 0,  // code, then the padding byte
                   0, 0, 1, 0, 5, 0,               // start 0, count 1: 5
                   3, 0, 2, 0, 7, 0, 8, 0}));      // start 3, count 2: 7, 8
}

TEST_F(ImageTest, DataSectionMustFitItsSixteenBitSize) {
  cx->image.data_words = 32765;  // one run: 4 + 2 * 32765 = 65534 bytes
  for (int i = 0; i < cx->image.data_words; ++i) cx->image.data[i] = static_cast<int16_t>(i + 1);
  finish_image(*cx);
  EXPECT_EQ(file_bytes().size(), 32u + 65534u);
  EXPECT_EQ(file_bytes()[20] | file_bytes()[21] << 8, 65534);
}

TEST_F(ImageTest, DataSectionPastSixteenBitsIsRefused) {
  cx->image.data_words = 32766;
  for (int i = 0; i < cx->image.data_words; ++i) cx->image.data[i] = 1;
  EXPECT_ABORTS(finish_image(*cx));
  EXPECT_NE(captured().find("error: insufficient data space\n"), std::string::npos) << captured();
}

TEST_F(ImageTest, EmptyProgramIsHaltWithoutPadding) {
  finish_image(*cx);
  EXPECT_EQ(file_bytes().size(), 31u);
  EXPECT_EQ(file_bytes()[18], 32);
  EXPECT_EQ(cx->size_report, "code size:     1\n"
                        "variable size: 0\n"
                        "stack size:    200\n"
                        "heap size:     1112\n"
                        "total sram:    1312\n");
}

TEST_F(ImageTest, HeapOfZeroReportsNoHeap) {
  cx->image.header.heap_bytes = 0;
  cx->image.header.heap_handles = 0;
  finish_image(*cx);
  EXPECT_NE(cx->size_report.find("heap size:     0\ntotal sram:    200\n"), std::string::npos) << cx->size_report;
  EXPECT_EQ(file_bytes()[26], 0);
  EXPECT_EQ(file_bytes()[28], 0);
}

TEST_F(ImageTest, FunctionsStartAtEvenAddresses) {
  emit({OP_RESERVE, 0, OP_SRET});
  write_function(*cx, "S");
  EXPECT_EQ(code_offset(cx->code), 0);
  EXPECT_EQ(cx->image.offset, 3);
  align_function_start(*cx);
  EXPECT_EQ(cx->image.offset, 4);
  emit({OP_RESERVE, 0, OP_SRET});
  write_function(*cx, "T");
  align_function_start(*cx);  // 7 bytes so far: one padding byte
  EXPECT_EQ(cx->image.offset, 8);
  finish_image(*cx);
  EXPECT_EQ(file_bytes(30), (Bytes{OP_RESERVE, 0, OP_SRET, 0, OP_RESERVE, 0, OP_SRET, 0, OP_HALT}));
  EXPECT_EQ(file_bytes()[16], 8);  // entry: the main code is not aligned further
}

TEST_F(ImageTest, LiteralSharedByAFunctionAndTheMainCodeIsStoredOnceAfterTheFunction) {
  emit({OP_RESERVE, 0});
  emit_string("Hi");
  emit({OP_SRET});
  write_function(*cx, "F");
  EXPECT_EQ(cx->image.offset, 9);  // 6 bytes of code, "Hi" and its zero
  emit_string("Hi");
  finish_image(*cx);
  EXPECT_EQ(file_bytes(30), (Bytes{OP_RESERVE, 0, OP_LIT, 0x06, 0x80, OP_SRET, 'H', 'i', 0,
                                   OP_LIT, 0x06, 0x80, OP_HALT}));
  EXPECT_EQ(file_bytes()[16], 9);
}

TEST_F(ImageTest, TextsFirstUsedInOneFunctionAreStoredNewestFirst) {
  emit_string("A");
  emit_string("B");
  emit_string("A");
  finish_image(*cx);
  // Code: 9 bytes and HALT; B at 10, A at 12.
  EXPECT_EQ(file_bytes(30), (Bytes{OP_LIT, 12, 0x80, OP_LIT, 10, 0x80, OP_LIT, 12, 0x80, OP_HALT,
                                   'B', 0, 'A', 0}));
  EXPECT_EQ(file_bytes()[14], 14);
}

// The pool's order decides, not the order of first use: a literal made
// earlier and left unused until now comes after a newer one.
TEST_F(ImageTest, TextsAreStoredInThePoolsOrderWhateverTheOrderOfUse) {
  intern_string(*cx, "old");
  emit({OP_RESERVE, 0, OP_SRET});
  write_function(*cx, "F");  // "old" is not referenced: not placed
  emit_string("new");
  emit_string("old");
  finish_image(*cx);
  // F is 3 bytes; the main code from 3: 6 bytes and HALT; "new" at 10, "old" at 14.
  EXPECT_EQ(file_bytes(30), (Bytes{OP_RESERVE, 0, OP_SRET, OP_LIT, 10, 0x80, OP_LIT, 14, 0x80, OP_HALT,
                                   'n', 'e', 'w', 0, 'o', 'l', 'd', 0}));
}

TEST_F(ImageTest, UnreferencedLiteralIsNotStored) {
  intern_string(*cx, "unused");
  finish_image(*cx);
  EXPECT_EQ(file_bytes().size(), 31u);
}

TEST_F(ImageTest, CodeSectionMustStayBelowTheStringBit) {
  cx->image.offset = IMAGE_CODE_LIMIT - 16;
  emit(Bytes(15, OP_DUP));
  write_function(*cx, "F");  // ends at 0x7fff
  EXPECT_EQ(cx->image.offset, IMAGE_CODE_LIMIT - 1);
  emit({OP_DROP});
  EXPECT_ABORTS(write_function(*cx, "G"));
  EXPECT_EQ(captured(), "error: insufficient code space\n");
}

TEST_F(ImageTest, StringTextsCountTowardsTheCodeLimit) {
  cx->image.offset = IMAGE_CODE_LIMIT - 10;
  emit_string("abcdef");  // 3 bytes of code and 7 of text reach 0x8000
  EXPECT_ABORTS(write_function(*cx, "F"));
  EXPECT_EQ(captured(), "error: insufficient code space\n");
}

TEST(ImageHeader, EncodesEveryFieldLittleEndian) {
  ImageHeader header{};
  header.version = 0x0102;
  header.target = 2;
  header.code_offset = 30;
  header.code_size = 0x1234;
  header.entry = 0x0506;
  header.data_offset = 0x1252;
  header.data_size = 0x0708;
  header.variable_words = 0x090a;
  header.stack_words = 100;
  header.heap_bytes = 0x0b0c;
  header.heap_handles = 0x0d0e;
  uint8_t bytes[IMAGE_HEADER_SIZE];
  encode_header(header, bytes);
  EXPECT_EQ(Bytes(bytes, bytes + IMAGE_HEADER_SIZE),
            (Bytes{'Q', 'K', 'B', 'A', 'S', 'I', 'C', 0, 0x02, 0x01, 2, 0, 30, 0, 0x34, 0x12,
                   0x06, 0x05, 0x52, 0x12, 0x08, 0x07, 0x0a, 0x09, 100, 0, 0x0c, 0x0b, 0x0e, 0x0d}));
}

}  // namespace
