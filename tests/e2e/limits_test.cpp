// The heap sizes the compiler and the virtual board must agree on, through
// the real programs: an OPTION heap the compiler accepts gives an image that
// `vboard --run` accepts, and a header the compiler refuses to write is
// refused by the board's image loader too.
#include <gtest/gtest.h>

#include <string>

#include "process.h"

using testsupport::ProcessResult;
using testsupport::read_file;
using testsupport::run_process;
using testsupport::TempDir;

namespace {

struct HeapEdge {
  const char* option;  // the OPTION heap text; null for a header no OPTION can give
  int bytes;           // the header's heap fields that text stands for, in 16 bits
  int handles;
  bool fits;
};

// Test listings name the heap, not the record's bytes.
void PrintTo(const HeapEdge& c, std::ostream* out) {
  *out << (c.option ? c.option : "no OPTION") << ", header " << c.bytes << ":" << c.handles
       << (c.fits ? ", fits" : ", too large");
}

// heap bytes + 2 * handles + 24 must fit 65536 bytes; no heap, no handles.
const HeapEdge heap_edges[] = {
    {"65512:0", 65512, 0, true},    {"65513:0", 65513, 0, false},
    {"1:32755", 1, 32755, true},    {"1:32756", 1, 32756, false},
    {"61660", 61660, 1926, true},   {"61661", 61661, 1926, false},
    {"0", 0, 0, true},              {nullptr, 0, 1, false},
    {"1:32768", 1, 32768, false},   {"65535:65535", 65535, 65535, false},
    {"-1:-1", 65535, 65535, false}, {"65536:1", 0, 1, false},
    {"1:-1", 1, 65535, false},
};

std::string source_with_heap(const std::string& option) {
  return "OPTION target = \"kvx\"\nOPTION heap = \"" + option + "\"\nPRINT \"ran\"\n";
}

ProcessResult compile_in(const TempDir& dir, const std::string& source) {
  dir.write("prog.bas", source);
  testsupport::RunOptions options;
  options.working_dir = dir.path();
  return run_process({ZORVBASIC, "-b", "ka", "-c", "prog.bas"}, options);
}

ProcessResult run_image(const std::string& image) { return run_process({VBOARD, "--run", image}); }

void put_word(std::string& image, size_t offset, int word) {
  image[offset] = static_cast<char>(word & 0xff);
  image[offset + 1] = static_cast<char>((word >> 8) & 0xff);
}

class HeapEdges : public ::testing::TestWithParam<HeapEdge> {};

TEST_P(HeapEdges, CompilerAndBoardAcceptTheSameHeaps) {
  const HeapEdge& edge = GetParam();
  TempDir dir;
  if (edge.option) {
    ProcessResult compiled = compile_in(dir, source_with_heap(edge.option));
    if (edge.fits) {
      ASSERT_EQ(compiled.exit_status, 0) << compiled.out;
      int heap = edge.bytes ? edge.bytes + 2 * edge.handles + 24 : 0;
      EXPECT_NE(compiled.out.find("heap size:     " + std::to_string(heap) + "\n"), std::string::npos)
          << compiled.out;
      std::string image = read_file(dir.file("prog.bai"));
      EXPECT_EQ((image[26] & 0xff) | (image[27] & 0xff) << 8, edge.bytes);
      EXPECT_EQ((image[28] & 0xff) | (image[29] & 0xff) << 8, edge.handles);
    } else {
      EXPECT_NE(compiled.exit_status, 0);
      EXPECT_EQ(compiled.out, std::string("error: heap size out of range: ") + edge.option +
                                  "\n  file 'prog.bas', line 2\n" + "    OPTION heap = \"" +
                                  edge.option + "\"\n\n" + std::string(4 + 14, ' ') + "^\n");
      EXPECT_FALSE(testsupport::file_exists(dir.file("prog.bai")));
    }
  }

  // The board's loader, given an image whose header holds these fields.
  ASSERT_EQ(compile_in(dir, source_with_heap("1024")).exit_status, 0);
  std::string image = read_file(dir.file("prog.bai"));
  put_word(image, 26, edge.bytes);
  put_word(image, 28, edge.handles);
  dir.write("edge.bai", image);
  ProcessResult ran = run_image(dir.file("edge.bai"));
  if (edge.fits) {
    EXPECT_EQ(ran.exit_status, 0) << ran.err;
    EXPECT_EQ(ran.out, "ran\n");
  } else {
    EXPECT_EQ(ran.exit_status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.find("vboard: bad image: "), 0u) << ran.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, HeapEdges, ::testing::ValuesIn(heap_edges),
                         [](const ::testing::TestParamInfo<HeapEdge>& info) {
                           // "65512:0" as Heap65512_0, "-1:-1" as HeapMinus1_Minus1.
                           std::string name = "Heap";
                           for (const char* c = info.param.option; c && *c; c++)
                             name += *c == ':' ? "_" : *c == '-' ? "Minus" : std::string(1, *c);
                           return info.param.option ? name : "HeaderWithoutOption";
                         });

}  // namespace
