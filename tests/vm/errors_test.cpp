// Run-time errors stop the program with one line naming the fault and the
// address of the failing instruction; damaged images are refused before they run.
#include <gtest/gtest.h>

#include <functional>

#include "image.h"
#include "machine.h"
#include "vm_run.h"

using namespace machine_code;

namespace {

// One faulty program: `build` writes it into an empty assembler, and `fault` only labels a failed
// check.
struct ErrorCase {
  const char* fault;
  std::function<void(Assembler&)> build;
  const char* expected;  // the whole message
  // Empty unless a case gives it, so most programs run without any input.
  std::string input = "";
};

void endless_recursion(Assembler& a) {  // a SUB with one local that calls itself forever
  // Each level leaves its code address, the linkage and a local on the stack. The overflow comes
  // at address 2, where the LIT pushes the next code address, before the CALL at 5.
  a.label("r").op(OP_RESERVE, 1).lit_label("r").op(OP_CALL, 0).op(OP_SRET);
  a.entry_here().lit_label("r").op(OP_CALL, 0).op(OP_HALT);
}

// Each case runs on its own, and the whole message is compared, so the address of the failing
// instruction is checked along with the fault.
TEST(RunTimeErrors, EachFaultStopsTheProgramWithItsMessage) {
  // Addresses and routine numbers in the messages are hexadecimal. A LIT takes three bytes, so an
  // operator after two of them is at 6. Routine n is called as 2 * n + 1: routine 26 gives 53,
  // shown as 0035.
  const ErrorCase cases[] = {
      {"DIV by zero", [](Assembler& a) { a.word(OP_LIT, 1).word(OP_LIT, 0).op(OP_DIV).op(OP_HALT); },
       "run-time error at 0006: division by zero"},
      {"REM by zero", [](Assembler& a) { a.word(OP_LIT, 1).word(OP_LIT, 0).op(OP_REM).op(OP_HALT); },
       "run-time error at 0006: division by zero"},
      {"index past the end",
       [](Assembler& a) {
         // The header words are the first dimension and the number of elements. The array's
         // address is that of its first element, here word 2, so indexes 0 to 2 are valid and 3 is
         // the first one refused.
         a.variable_words = 5, a.data = {3, 3};
         a.word(OP_LIT, 2).word(OP_LIT, 3).op(OP_AREF1).op(OP_HALT);
       },
       "run-time error at 0006: index out of range"},
      {"negative index",
       [](Assembler& a) {
         // ASET1 takes address, index and value, so three LITs put it at 9.
         a.variable_words = 5, a.data = {3, 3};
         a.word(OP_LIT, 2).word(OP_LIT, -1).word(OP_LIT, 0).op(OP_ASET1).op(OP_HALT);
       },
       "run-time error at 0009: index out of range"},
      {"first index past the first dimension",
       [](Assembler& a) {
         a.variable_words = 8, a.data = {2, 6};  // m(2, 3): m(2, 0) would alias m(0, 1)
         // m(2, 0) would be element 2 + 0 * 2 = 2, inside the six elements and the same as m(0, 1)
         // at 0 + 1 * 2. A check of the total alone would let it through.
         a.word(OP_LIT, 2).word(OP_LIT, 2).word(OP_LIT, 0).op(OP_AREF2).op(OP_HALT);
       },
       "run-time error at 0009: index out of range"},
      {"heap full",
       [](Assembler& a) {
         // The joined text has only 7 characters, yet 8 heap bytes are too few to hold it. The two
         // literals load without trouble, and the CAT at 6 is the one that fails.
         a.heap_bytes = 8;
         a.lit_string("abc").lit_string("defg").op(OP_CAT).op(OP_HALT);
       },
       "run-time error at 0006: string heap full"},
      {"no handle left",
       [](Assembler& a) {
         // The first result stays on the stack and keeps the only handle in use, so the second
         // CAT, at 13 or 000d, finds none. The literals themselves take no handle.
         a.heap_handles = 1;
         a.lit_string("a").lit_string("b").op(OP_CAT).lit_string("c").lit_string("d").op(OP_CAT).op(OP_HALT);
       },
       "run-time error at 000d: string heap full"},
      {"stack overflow", endless_recursion, "run-time error at 0002: stack overflow"},
      {"stack underflow", [](Assembler& a) { a.op(OP_ADD).op(OP_HALT); },
       "run-time error at 0000: stack underflow"},
      {"unknown runtime routine", [](Assembler& a) { a.word(OP_LIT, 2 * 26 + 1).op(OP_CALL, 0).op(OP_HALT); },
       "run-time error at 0003: unknown routine 0035"},
      {"library routine without its library",
       [](Assembler& a) { a.target = 0, a.word(OP_LIT, 2 * 10 + 1).op(OP_CALL, 0).op(OP_HALT); },
       "run-time error at 0003: unknown routine 0015"},
      {"call of no routine", [](Assembler& a) { a.word(OP_LIT, 2).op(OP_CALL, 0).op(OP_HALT); },
       "run-time error at 0003: unknown routine 0002"},
      {"wrong argument count", [](Assembler& a) { a.word(OP_LIT, 1).op(OP_CALL, 0).op(OP_HALT); },
       "run-time error at 0003: wrong number of arguments for ABS"},
      {"return in the main code", [](Assembler& a) { a.op(OP_SRET); },
       "run-time error at 0000: return outside a routine"},
      {"overwritten linkage",
       [](Assembler& a) {
         // Slot 1 belongs to the call linkage. Overwriting it is not noticed at the LSET but at
         // the SRET, at 7, which needs it to return.
         a.label("f").op(OP_RESERVE, 0).word(OP_LIT, 0).op(OP_LSET, 1).op(OP_SRET);
         a.entry_here().lit_label("f").op(OP_CALL, 0).op(OP_HALT);
       },
       "run-time error at 0007: damaged call linkage"},
      {"global outside the variable area",
       [](Assembler& a) { a.variable_words = 2, a.word(OP_GREF, 2).op(OP_HALT); },
       "run-time error at 0000: variable 0002 outside the variable area"},
      {"frame slot outside the stack", [](Assembler& a) { a.op(OP_LREF, 5).op(OP_HALT); },
       "run-time error at 0000: frame slot outside the stack"},
      {"array outside memory",
       [](Assembler& a) { a.word(OP_LIT, 1).word(OP_LIT, 0).op(OP_AREF1).op(OP_HALT); },
       "run-time error at 0006: array outside memory"},
      {"array running past the variable area",
       [](Assembler& a) {
         // Index 0 is in range and word 2 exists, but the header claims 50 elements where only one
         // fits, so the array is refused as a whole.
         a.variable_words = 3, a.data = {1, 50};
         a.word(OP_LIT, 2).word(OP_LIT, 0).op(OP_AREF1).op(OP_HALT);
       },
       "run-time error at 0006: array outside memory"},
      {"bad string reference", [](Assembler& a) { a.word(OP_LIT, 7).op(OP_PRINTS, 0).op(OP_HALT); },
       "run-time error at 0003: invalid string reference"},
      {"literal without its end", [](Assembler& a) { a.word(OP_LIT, 0x8005).op(OP_PRINTS, 0).raw({'a'}); },
       "run-time error at 0003: invalid string reference"},
      {"running off the end", [](Assembler& a) { a.word(OP_LIT, 1); },
       "run-time error at 0003: code address outside the program"},
      {"cut operand",
       [](Assembler& a) {
         // LIT needs two operand bytes and only one is there; the message names the LIT's own
         // address, not the end of the code.
         a.raw({OP_LIT, 1});
       },
       "run-time error at 0000: code address outside the program"},
      {"branch off the code", [](Assembler& a) { a.word(OP_BR, 100).op(OP_HALT); },
       "run-time error at 0000: branch outside the program"},
      {"unknown instruction", [](Assembler& a) { a.raw({0x48}); },
       "run-time error at 0000: unknown instruction 48"},
      {"unknown device", [](Assembler& a) { a.op(OP_PRINTN, 2).op(OP_HALT); },
       "run-time error at 0000: unknown device 2"},
      {"input ended", [](Assembler& a) { a.op(OP_GETLINE, 0).op(OP_GETLINE, 0).op(OP_HALT); },
       "run-time error at 0002: end of input", "one line\n"},
  };
  for (const ErrorCase& c : cases) {
    Assembler a;
    c.build(a);
    // A fault does not throw: it comes back as status 1 with the message in `error`.
    const VmRun run = run_program(a, c.input);
    EXPECT_EQ(run.status, 1) << c.fault;
    EXPECT_EQ(run.error, c.expected) << c.fault;
  }
}

// A stop request (a signal on the host) ends an endless loop and a wait for input alike.
TEST(RunTimeErrors, StopRequestInterruptsTheProgram) {
  // Set before the start, so the test needs no real signal; this is the type that a signal handler
  // may write.
  volatile std::sig_atomic_t stop = 1;
  VmOptions options = host();
  options.stop_request = &stop;
  Assembler loop;
  // A branch to itself, so whenever the stop is noticed the address is 0.
  loop.label("top").branch(OP_BR, "top");
  EXPECT_EQ(run_program(loop, "", options).error, "run-time error at 0000: interrupted");
  Assembler input;
  // With no input this would otherwise fail with "end of input"; the request to stop has to win
  // over that.
  input.op(OP_GETLINE, 0).op(OP_HALT);
  EXPECT_EQ(run_program(input, "", options).error, "run-time error at 0000: interrupted");
}

// An instruction limit ends an endless loop too (the fuzzers' bound).
TEST(RunTimeErrors, InstructionLimitEndsAnEndlessLoop) {
  VmOptions options = host();
  options.instruction_limit = 5000;
  Assembler loop;
  // The loop is one instruction at address 0, which fixes the address in the message.
  loop.label("top").branch(OP_BR, "top");
  EXPECT_EQ(run_program(loop, "", options).error, "run-time error at 0000: instruction limit");
}

// The limit is looked at by instruction count, so a loop with a long body
// stops after about the limit too, not after a number of its rounds.
TEST(RunTimeErrors, InstructionLimitHoldsForALongLoopBody) {
  constexpr int BODY = 3000;  // LIT and DROP pairs
  Assembler loop;
  loop.label("top");
  // Each pair takes four bytes and leaves the stack as it was, so the 1500 pairs put the branch at
  // 6000, or 1770 in hexadecimal.
  for (int i = 0; i < BODY / 2; i++) loop.word(OP_LIT, i).op(OP_DROP);
  loop.branch(OP_BR, "top");
  VmImage image;
  std::string error;
  ASSERT_TRUE(load_image(loop.bytes(), image, error)) << error;
  StringConsole console("");
  VmOptions options = host();
  options.instruction_limit = 5000;
  // Built here rather than through run_program() because the test reads the instruction count from
  // the machine afterwards.
  Machine machine(image, console, options);
  EXPECT_FALSE(machine.run(error));
  // The address is that of the branch. Its first arrival, after 3000 instructions, is below the
  // limit; the second, after about 6000, is past it.
  EXPECT_EQ(error, "run-time error at 1770: instruction limit");
  EXPECT_GE(machine.instructions_executed(), options.instruction_limit);
  // The overrun may be at most one round: the body and its branch.
  EXPECT_LE(machine.instructions_executed(), options.instruction_limit + BODY + 1);
}

TEST(RunTimeErrors, OutputBeforeTheFaultIsKept) {
  Assembler a;
  // The two prints take addresses 0 to 6 and the LITs 7 to 12, so the DIV is at 13, or 000d.
  a.lit_string("before").op(OP_PRINTS, 0).op(OP_PRINTN, 0).word(OP_LIT, 1).word(OP_LIT, 0).op(OP_DIV);
  const VmRun run = run_program(a);
  EXPECT_EQ(run.console, "before\n");
  EXPECT_EQ(run.error, "run-time error at 000d: division by zero");
}

// One way to spoil a good image: `apply` changes the bytes in place, and `damage` labels a failed
// check.
struct RefusalCase {
  const char* damage;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* expected;
};

TEST(Images, DamagedImagesAreRefused) {
  // The data has a word other than zero, so that the image carries a data record for the record
  // cases to spoil.
  Assembler good;
  good.variable_words = 2;
  good.data = {0, 5};
  good.lit_string("x").op(OP_PRINTS, 0).op(OP_HALT);
  // Header fields are two bytes, low byte first. With 2 variable words, 0x90 in byte 23 makes
  // 0x9002, or 36866 words, over the 32768 allowed; 1 in byte 22 leaves too few words for the data
  // record.
  const RefusalCase cases[] = {
      {"too short", [](std::vector<uint8_t>& b) { b.resize(20); },
       "bad image: not a compiled program (no QKBASIC header)"},
      {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; },
       "bad image: not a compiled program (no QKBASIC header)"},
      {"other version", [](std::vector<uint8_t>& b) { b[8] = 2; }, "bad image: version 2 is not known"},
      {"unknown target", [](std::vector<uint8_t>& b) { b[10] = 3; }, "bad image: unknown runtime 3"},
      {"code cut short", [](std::vector<uint8_t>& b) { b[14] = 200; },
       "bad image: the code section runs past the end of the file"},
      {"entry past the code", [](std::vector<uint8_t>& b) { b[16] = 9; },
       "bad image: the entry lies outside the code"},
      {"data cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); },
       "bad image: the data section runs past the end of the file"},
      {"record past the variables", [](std::vector<uint8_t>& b) { b[22] = 1; },
       "bad image: a data record lies outside the variable area"},
      {"record count too large", [](std::vector<uint8_t>& b) { b[b.size() - 4] = 5; },
       "bad image: a data record is cut short"},
      {"huge variable area", [](std::vector<uint8_t>& b) { b[23] = 0x90; },
       "bad image: the variable area is larger than 32768 words"},
      {"no stack", [](std::vector<uint8_t>& b) { b[24] = 0; }, "bad image: the stack size does not fit"},
      {"too many handles", [](std::vector<uint8_t>& b) { b[29] = 0x80; },
       "bad image: the heap does not fit in 64 KiB"},
      {"handles without a heap", [](std::vector<uint8_t>& b) { b[26] = b[27] = 0; },
       "bad image: heap handles without heap bytes"},
  };
  const std::vector<uint8_t> image = good.bytes();
  // The undamaged image must run first; otherwise a refusal below would prove nothing about the
  // damage.
  ASSERT_EQ(run_image(image).console, "x");
  for (const RefusalCase& c : cases) {
    // A fresh copy for each case, so one damage never adds to another.
    std::vector<uint8_t> damaged = image;
    c.apply(damaged);
    const VmRun run = run_image(damaged);
    EXPECT_EQ(run.status, 1) << c.damage;
    EXPECT_EQ(run.error, c.expected) << c.damage;
    // The good image prints "x", so an empty console shows that nothing ran before the refusal.
    EXPECT_EQ(run.console, "") << c.damage;
  }
}

}  // namespace
