// The machine's debugging entries: an observer that pauses it, resuming, the
// call stack of a recursion, and the words and strings a debugger reads and sets.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "image.h"
#include "machine.h"
#include "vm_run.h"

using namespace machine_code;

namespace {

// Pauses wherever `pause_at` says, and counts calls and returns.
class TestObserver : public VmObserver {
 public:
  // Asked with the address of the next instruction; the default never pauses, so a test that sets
  // nothing runs straight through.
  std::function<bool(size_t pc)> pause_at = [](size_t) { return false; };
  bool before_instruction(size_t pc) override {
    // Recorded before the question is put, so an instruction the machine pauses at is in the list
    // too.
    seen.push_back(pc);
    // The machine takes true as leave to go on, so the wish to pause is negated.
    return !pause_at(pc);
  }
  void entered(size_t entry) override { entries.push_back(entry); }
  void returned() override { returns++; }
  std::vector<size_t> seen, entries;
  int returns = 0;
};

// A loaded image and a machine on a string console, observed.
struct Observed {
  // Throws when the image is refused, because a fatal gtest assertion cannot be used in a
  // constructor. The object must stay where it was built: its options point at its own observer.
  explicit Observed(const Assembler& program) {
    std::string error;
    if (!load_image(program.bytes(), image, error)) throw std::runtime_error(error);
    options.observer = &observer;
    machine = std::make_unique<Machine>(image, console, options);
  }
  VmImage image;
  StringConsole console{""};
  TestObserver observer;
  VmOptions options = host();
  // Declared last and so destroyed first, while the image, console, observer and options it was
  // given still exist.
  std::unique_ptr<Machine> machine;
};

// SUB walk(n): a local copy of n, then walk(n - 1) while n > 1.
Assembler recursion(int depth) {
  Assembler a;
  // Slot 0 holds the argument n; the locals start at slot 3, above the call linkage.
  a.label("walk").op(OP_RESERVE, 1).op(OP_LREF, 0).op(OP_LSET, 3);
  a.op(OP_LREF, 0).word(OP_LIT, 1).op(OP_GT).branch(OP_BRF, "done");
  // The label marks the CALL itself, which is two bytes long, so the return address is "call" + 2.
  a.lit_label("walk").op(OP_LREF, 0).word(OP_LIT, 1).op(OP_SUB).label("call").op(OP_CALL, 1);
  a.label("done").op(OP_SRET).align();
  a.entry_here().lit_label("walk").word(OP_LIT, depth).label("main_call").op(OP_CALL, 1);
  a.word(OP_LIT, 7).op(OP_PRINTI, 0).op(OP_HALT);
  return a;
}

// At the first pause the LIT at "second" has not run yet: pc() still points at it and only "1" is
// printed.
TEST(Debugging, PausesWhereTheObserverSaysAndResumesThere) {
  Assembler a;
  a.word(OP_LIT, 1).op(OP_PRINTI, 0).label("second").word(OP_LIT, 2).op(OP_PRINTI, 0).op(OP_HALT);
  Observed run(a);
  const size_t second = a.address_of("second");
  run.observer.pause_at = [&](size_t pc) { return pc == second; };
  std::string error;
  ASSERT_EQ(run.machine->resume(error), RunEnd::PAUSED) << error;
  EXPECT_EQ(run.machine->pc(), second);
  EXPECT_EQ(run.console.console, "1");
  // The paused instruction runs on resume without the observer being asked again.
  ASSERT_EQ(run.machine->resume(error), RunEnd::HALTED) << error;
  EXPECT_EQ(run.console.console, "12");
  // LIT takes three bytes and PRINTI two, which gives 0, 3, 5, 8 and 10. Address 5 is listed once
  // although the machine paused there and resumed.
  EXPECT_EQ(run.observer.seen, (std::vector<size_t>{0, 3, second, second + 3, second + 5}));
}

// Stepping works only because a resume runs the paused instruction without asking again; otherwise
// this loop would never end.
TEST(Debugging, PausingAtEveryInstructionStepsThroughTheProgram) {
  Assembler a = recursion(3);
  Observed run(a);
  run.observer.pause_at = [](size_t) { return true; };
  std::string error;
  int steps = 0;
  RunEnd end;
  while ((end = run.machine->resume(error)) == RunEnd::PAUSED) steps++;
  ASSERT_EQ(end, RunEnd::HALTED) << error;
  EXPECT_EQ(run.console.console, "7");
  // One pause for each question asked, and below, one executed instruction for each, the final
  // HALT included.
  EXPECT_EQ(static_cast<size_t>(steps), run.observer.seen.size());
  EXPECT_EQ(run.machine->instructions_executed(), run.observer.seen.size());
}

// walk(3) calls walk(2), which calls walk(1), where n > 1 fails; the third entry is therefore the
// deepest.
TEST(Debugging, CallStackOfARecursionInnermostFirst) {
  Assembler a = recursion(3);
  Observed run(a);
  const size_t walk = a.address_of("walk");
  // Pauses at the deepest call's first instruction after its entry.
  run.observer.pause_at = [&](size_t pc) { return run.observer.entries.size() == 3 && pc == walk + 4; };
  std::string error;
  ASSERT_EQ(run.machine->resume(error), RunEnd::PAUSED) << error;
  EXPECT_EQ(run.observer.entries, (std::vector<size_t>{walk, walk, walk}));
  const std::vector<CallFrame> frames = run.machine->call_stack();
  // Three calls of walk and the main code, which has a frame of its own at the end of the list.
  ASSERT_EQ(frames.size(), 4u);
  const size_t after_call = a.address_of("call") + 2, after_main_call = a.address_of("main_call") + 2;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(frames[i].entry, walk);
    // The innermost frame 0 has n = 1, frame 1 has n = 2 and frame 2 has n = 3.
    EXPECT_EQ(run.machine->frame_word(frames[i], 0), i + 1) << "the argument n of frame " << i;
  }
  EXPECT_EQ(frames[0].pc, walk + 4);
  // An outer frame's pc is where it goes on after its CALL, while frame 0 has the address of the
  // paused instruction.
  EXPECT_EQ(frames[1].pc, after_call);
  EXPECT_EQ(frames[2].pc, after_call);
  EXPECT_EQ(frames[3].entry, 0u);
  EXPECT_EQ(frames[3].pc, after_main_call);
  // The stack grows upwards, so the inner frame has the higher address; slot 0 lies exactly at the
  // frame's address.
  EXPECT_GT(frames[0].frame, frames[1].frame);
  EXPECT_EQ(run.machine->frame_address(frames[0], 0), frames[0].frame);
  ASSERT_EQ(run.machine->resume(error), RunEnd::HALTED) << error;
  EXPECT_EQ(run.observer.returns, 3);
  EXPECT_EQ(run.console.console, "7");
}

TEST(Debugging, ReadsAndWritesALocalAndAGlobalString) {
  Assembler a;
  a.variable_words = 1;
  a.label("show").op(OP_RESERVE, 1).op(OP_LREF, 0).op(OP_LSET, 3);
  a.label("print").op(OP_LREF, 3).op(OP_PRINTI, 0).word(OP_GREFS, 0).op(OP_PRINTS, 0).op(OP_SRET).align();
  a.entry_here().lit_string("old").word(OP_GSETS, 0).lit_label("show").word(OP_LIT, 5).op(OP_CALL, 1);
  a.op(OP_HALT);
  Observed run(a);
  const size_t print = a.address_of("print");
  // By now show has copied its argument 5 to the local in slot 3 but printed nothing, so values
  // set here reach the output.
  run.observer.pause_at = [&](size_t pc) { return pc == print; };
  std::string error;
  ASSERT_EQ(run.machine->resume(error), RunEnd::PAUSED) << error;
  const CallFrame frame = run.machine->call_stack().front();
  EXPECT_EQ(run.machine->frame_word(frame, 3), 5);
  run.machine->set_frame_word(frame, 3, 77);
  // The word of a string variable is a reference; text_of() turns it into characters.
  EXPECT_EQ(run.machine->text_of(run.machine->global_word(0)), "old");
  run.machine->set_global_string(0, "new text");
  EXPECT_THROW(run.machine->global_word(1 << 20), std::out_of_range);
  ASSERT_EQ(run.machine->resume(error), RunEnd::HALTED) << error;
  EXPECT_EQ(run.console.console, "77new text");
}

// The RESERVE takes addresses 0 and 1 and the two LITs 2 to 7, so the DIV is at 8. The frames of f
// and of the main code must still be there after the failure.
TEST(Debugging, AFailureKeepsTheStateOfTheFailingInstruction) {
  Assembler a;
  a.label("f").op(OP_RESERVE, 0).word(OP_LIT, 9).word(OP_LIT, 0).label("div").op(OP_DIV).op(OP_FRET).align();
  a.entry_here().lit_label("f").op(OP_CALL, 0).op(OP_HALT);
  for (bool observed : {false, true}) {
    Observed run(a);
    if (!observed) run.options.observer = nullptr;
    std::string error;
    ASSERT_EQ(run.machine->resume(error), RunEnd::FAILED);
    EXPECT_EQ(error, "run-time error at 0008: division by zero");
    EXPECT_EQ(run.machine->pc(), a.address_of("div"));
    const std::vector<CallFrame> frames = run.machine->call_stack();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].entry, a.address_of("f"));
    std::string again;
    // A failed machine does not go on: another resume gives the same message again.
    EXPECT_EQ(run.machine->resume(again), RunEnd::FAILED);
    EXPECT_EQ(again, error);
  }
}

}  // namespace
