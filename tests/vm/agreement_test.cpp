// The fast loop, which runs the translated code with its fused instructions,
// and the observed loop, which runs the decoded code one instruction at a
// time, agree on random images: the same output, the same error at the same
// address, the same variables and the same count of instructions. The images
// are made of the sequences the translation fuses, with operands that are
// sometimes out of range, strings where numbers are expected, and stacks too
// small, so that the checks of the fused instructions are taken both ways.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image.h"
#include "machine.h"
#include "vm_run.h"

using namespace machine_code;

namespace {

// Variables 0 and 1: the header of a word array of 8 elements at 2; 10 and 11
// the header of a byte array of 8 elements at 12; scalars from 16 on.
constexpr int WORD_ARRAY = 2, BYTE_ARRAY = 12, FIRST_SCALAR = 16, VARIABLES = 24;

class RandomProgram {
 public:
  explicit RandomProgram(unsigned seed) : random_(seed) {}

  Assembler build() {
    a_.variable_words = VARIABLES;
    a_.data.assign(VARIABLES, 0);
    a_.data[0] = a_.data[1] = 8;
    a_.data[10] = a_.data[11] = 8;
    a_.stack_words = static_cast<uint16_t>(pick(4, 40));
    a_.heap_handles = static_cast<uint16_t>(pick(1, 6));
    routine();
    a_.align().entry_here();
    const int fragments = pick(3, 14);
    for (int i = 0; i < fragments; i++) fragment(2);
    for (int v = FIRST_SCALAR; v < VARIABLES; v++) a_.word(OP_GREF, v).op(OP_PRINTI, 0).op(OP_PRINTT, 0);
    a_.op(OP_HALT);
    return a_;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  // Mostly scalars, now and then an array header or a word past the variables.
  int variable() {
    if (chance(4)) return pick(0, VARIABLES + 2);
    return pick(FIRST_SCALAR, VARIABLES - 1);
  }
  int literal() {
    static const int edges[] = {0, 1, -1, 2, 7, 8, 16, 32767, -32768, 255, 256};
    return chance(40) ? edges[pick(0, 10)] : pick(-40, 40);
  }
  Opcode arithmetic() {
    static const Opcode ops[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_BAND, OP_BOR, OP_BXOR,
                                 OP_LT,  OP_LE,  OP_EQ,  OP_NE,  OP_GE,  OP_GT,  OP_SHL};
    return ops[pick(0, 14)];
  }
  Opcode comparison() { return static_cast<Opcode>(pick(OP_LT, OP_GT)); }
  Opcode branch() { return chance(50) ? OP_BRT : OP_BRF; }
  std::string label() { return "l" + std::to_string(labels_++); }

  void load() {
    if (chance(80)) a_.word(OP_GREF, variable());
    else a_.word(OP_LIT, literal());
  }

  // FUNCTION r(a): a local t = a op k; when t and a compare so, the result is
  // a op t. Sometimes with a frame offset outside the frame.
  void routine() {
    a_.label("r").op(OP_RESERVE, pick(0, 2)).op(OP_LREF, chance(5) ? 9 : 0).word(OP_LIT, literal());
    a_.op(arithmetic()).op(OP_LSET, chance(5) ? -7 : 3);
    const std::string done = label();
    a_.op(OP_LREF, 3).word(OP_LIT, literal()).op(comparison()).branch(branch(), done);
    a_.op(OP_LREF, 0).op(OP_LREF, chance(5) ? 12 : 3).op(comparison()).branch(branch(), done);
    a_.op(OP_LREF, chance(5) ? -9 : 0).word(OP_GREF, variable()).op(comparison()).branch(branch(), done);
    a_.op(OP_LREF, 0).op(OP_LREF, 3).op(arithmetic()).op(OP_LSET, -1);
    a_.label(done).op(OP_FRET);
  }

  void fragment(int depth) {
    switch (pick(0, 12)) {
      case 0: a_.word(OP_LIT, literal()).word(OP_GSET, variable()); break;
      case 1: a_.word(OP_GREF, variable()).word(OP_LIT, literal()).op(arithmetic()).word(OP_GSET, variable()); break;
      case 2: load(), a_.word(OP_LIT, literal()).op(arithmetic()).word(OP_GSET, variable()); break;
      case 3:
        a_.word(OP_GREF, variable()).word(OP_GREF, variable());
        if (chance(50)) a_.word(OP_GREF, variable()).op(arithmetic()).op(OP_ADD);
        else a_.op(arithmetic());
        a_.word(OP_LIT, literal()).op(arithmetic()).word(OP_GSET, variable());
        break;
      case 4: a_.word(OP_LIT, literal()).word(OP_GREF, variable()).op(arithmetic()).word(OP_GSET, variable()); break;
      case 5: array_access(); break;
      case 6: {
        const std::string skip = label();
        if (chance(50)) a_.word(OP_GREF, variable()).word(OP_LIT, literal());
        else load(), load();
        a_.op(comparison()).branch(branch(), skip);
        if (depth > 0) fragment(depth - 1);
        a_.label(skip);
        break;
      }
      case 7:
        if (depth > 0) for_loop(depth - 1);
        break;
      case 8:  // a heap string in a variable that numbers are taken from next; 0 is the empty string
        if (chance(20)) a_.word(OP_LIT, 0);
        else a_.lit_string("ab");
        a_.lit_string(chance(50) ? "c" : "").op(OP_CAT).word(OP_GSETS, variable());
        break;
      case 9: a_.lit_label("r").word(OP_GREF, variable()).op(OP_CALL, 1).word(OP_GSET, variable()); break;
      case 10:  // stack pressure
        for (int i = pick(1, 12); i > 0; i--) a_.word(OP_LIT, literal());
        for (int i = pick(0, 12); i > 0; i--) a_.op(OP_DROP);
        break;
      case 11: a_.word(OP_GREF, variable()).op(OP_PRINTI, 0); break;
      default: a_.word(OP_GREF, variable()).word(OP_GREF, variable()).op(arithmetic()).op(OP_DROP); break;
    }
  }

  void array_access() {
    const bool bytes = chance(40);
    const int array = chance(5) ? pick(0, VARIABLES + 4) : bytes ? BYTE_ARRAY : WORD_ARRAY;
    // Mostly an index set just before, around the bounds.
    const int index = variable();
    if (chance(70)) a_.word(OP_LIT, pick(-1, 9)).word(OP_GSET, index);
    switch (pick(0, 2)) {
      case 0:
        a_.word(OP_LIT, array).word(OP_GREF, index).op(bytes ? OP_AREF1B : OP_AREF1);
        a_.word(OP_GSET, variable());
        break;
      case 1:
        a_.word(OP_LIT, array).word(OP_GREF, index).word(OP_LIT, literal()).op(bytes ? OP_ASET1B : OP_ASET1);
        break;
      default:
        a_.word(OP_LIT, array).word(OP_GREF, index).word(OP_LIT, pick(-2, 3)).op(OP_ADD).op(OP_AREF1);
        a_.word(OP_GSET, variable());
        break;
    }
  }

  // FOR v = start TO limit [STEP s] as the compiler lays it out; the body may
  // change the counter, so some loops run into the instruction limit.
  void for_loop(int depth) {
    const int v = variable();
    const bool down = chance(30);
    const std::string set = label(), test = label(), body = label(), step = label(), exit = label();
    a_.word(OP_LIT, pick(-5, 5)).label(set).word(OP_GSET, v);
    a_.label(test).word(OP_GREF, v);
    if (chance(70)) a_.word(OP_LIT, pick(-5, 12));
    else a_.word(OP_GREF, variable());
    a_.op(down ? OP_GE : OP_LE).branch(OP_BRT, body).branch(OP_BR, exit);
    a_.label(step).word(OP_GREF, v);
    if (chance(70)) a_.word(OP_LIT, down ? -pick(1, 3) : pick(1, 3));
    else a_.word(OP_GREF, variable());
    a_.op(OP_ADD).branch(OP_BR, set);
    a_.label(body);
    for (int i = pick(1, 3); i > 0; i--) fragment(depth);
    a_.branch(OP_BR, step).label(exit);
  }

  std::mt19937 random_;
  Assembler a_;
  int labels_ = 0;
};

// Always lets the instruction run: the machine takes the observed loop.
class Continue : public VmObserver {
 public:
  bool before_instruction(size_t) override { return true; }
};

struct Outcome {
  RunEnd end;
  std::string error, console;
  uint64_t instructions;
  std::vector<uint16_t> variables;
};

Outcome run(const VmImage& image, bool observed, uint64_t limit) {
  StringConsole console("");
  Continue observer;
  VmOptions options = host();
  options.instruction_limit = limit;
  if (observed) options.observer = &observer;
  Machine machine(image, console, options);
  Outcome outcome;
  outcome.end = machine.resume(outcome.error);
  outcome.console = console.console;
  outcome.instructions = machine.instructions_executed();
  for (int v = 0; v < VARIABLES; v++) outcome.variables.push_back(machine.global_word(v));
  return outcome;
}

TEST(Agreement, FastAndObservedLoopsAgreeOnRandomImages) {
  int failures = 0, halts = 0;
  for (unsigned seed = 1; seed <= 4000; seed++) {
    const Assembler program = RandomProgram(seed).build();
    VmImage image;
    std::string error;
    ASSERT_TRUE(load_image(program.bytes(), image, error)) << error;
    const uint64_t limit = seed % 3 == 0 ? 200 + seed % 500 : 20000;
    const Outcome fast = run(image, false, limit), observed = run(image, true, limit);
    ASSERT_EQ(fast.end, observed.end) << "seed " << seed << ": " << fast.error << " / " << observed.error;
    ASSERT_EQ(fast.error, observed.error) << "seed " << seed;
    ASSERT_EQ(fast.console, observed.console) << "seed " << seed;
    ASSERT_EQ(fast.instructions, observed.instructions) << "seed " << seed;
    ASSERT_EQ(fast.variables, observed.variables) << "seed " << seed;
    (fast.end == RunEnd::HALTED ? halts : failures)++;
  }
  // Both ways of ending are exercised, or the comparison says little.
  EXPECT_GT(halts, 400);
  EXPECT_GT(failures, 400);
}

}  // namespace
