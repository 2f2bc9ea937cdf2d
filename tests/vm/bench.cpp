// Instructions per second of the machine on a loop-heavy program: nested
// counting loops with arithmetic, a global array and a routine call, as a
// compiled FOR loop would run them; or on the compiled image given as the
// argument (bench_loop.bas is one). Prints the figure; asserts nothing.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "assembler.h"
#include "image.h"
#include "machine.h"

using namespace machine_code;

namespace {

class NullConsole : public VmConsole {
 public:
  int read_byte() override { return -1; }
  void write_byte(int, uint8_t) override {}
};

// FOR i = 0 TO 29999: FOR j = 0 TO 99: a(j MOD 10) = a(j MOD 10) + i * j: NEXT: ABS(i): NEXT
std::vector<uint8_t> loop_program() {
  Assembler a;
  a.variable_words = 2 + 10 + 2;
  a.data = {10, 10};
  const int i = 12, j = 13;
  a.word(OP_LIT, 0).word(OP_GSET, i).label("outer");
  a.word(OP_LIT, 0).word(OP_GSET, j).label("inner");
  a.word(OP_LIT, 2).word(OP_GREF, j).word(OP_LIT, 10).op(OP_REM);
  a.word(OP_LIT, 2).word(OP_GREF, j).word(OP_LIT, 10).op(OP_REM).op(OP_AREF1);
  a.word(OP_GREF, i).word(OP_GREF, j).op(OP_MUL).op(OP_ADD).op(OP_ASET1);
  a.word(OP_GREF, j).word(OP_LIT, 1).op(OP_ADD).op(OP_DUP).word(OP_GSET, j);
  a.word(OP_LIT, 99).op(OP_LE).branch(OP_BRT, "inner");
  a.word(OP_LIT, 1).word(OP_GREF, i).op(OP_CALL, 1).op(OP_DROP);
  a.word(OP_GREF, i).word(OP_LIT, 1).op(OP_ADD).op(OP_DUP).word(OP_GSET, i);
  a.word(OP_LIT, 29999).op(OP_LE).branch(OP_BRT, "outer");
  a.op(OP_HALT);
  return a.bytes();
}

std::vector<uint8_t> file_bytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  VmImage image;
  std::string error;
  if (!load_image(argc > 1 ? file_bytes(argv[1]) : loop_program(), image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  NullConsole console;
  VmOptions options;
  Machine machine(image, console, options);
  const auto start = std::chrono::steady_clock::now();
  const bool halted = machine.run(error);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!halted) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double count = static_cast<double>(machine.instructions_executed());
  std::printf("%.0f instructions in %.3f s: %.1f million instructions per second\n", count, seconds.count(),
              count / seconds.count() / 1e6);
  return 0;
}
