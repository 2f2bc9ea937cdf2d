// The instructions, frames, strings, arrays, routines and console of the
// machine, on hand-assembled images.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "image.h"
#include "machine.h"
#include "vm_run.h"

using namespace machine_code;

namespace {

// Prints the value on top of the stack and halts.
Assembler& print_and_halt(Assembler& a) { return a.op(OP_PRINTI, 0).op(OP_HALT); }

std::string output_of(Assembler& program, const std::string& input = "") {
  const VmRun run = run_program(program, input);
  EXPECT_EQ(run.status, 0) << run.error;
  return run.console;
}

struct BinaryCase {
  int left;
  Opcode op;
  int right;
  std::string expected;
};

TEST(Instructions, IntegerOperatorsAndComparisons) {
  const BinaryCase cases[] = {
      {2, OP_ADD, 3, "5"},         {32767, OP_ADD, 1, "-32768"}, {2, OP_SUB, 5, "-3"},
      {300, OP_MUL, 300, "24464"}, {-7, OP_DIV, 2, "-3"},        {-32768, OP_DIV, -1, "-32768"},
      {-7, OP_REM, 2, "-1"},       {7, OP_REM, -2, "1"},         {12, OP_BAND, 10, "8"},
      {12, OP_BOR, 10, "14"},      {12, OP_BXOR, 10, "6"},       {1, OP_SHL, 4, "16"},
      {1, OP_SHL, 16, "0"},        {-16, OP_SHR, 2, "-4"},       {-1, OP_SHR, 20, "-1"},
      {16384, OP_SHR, 14, "1"},    {-1, OP_LT, 1, "1"},          {1, OP_LT, 1, "0"},
      {1, OP_LE, 1, "1"},          {3, OP_EQ, 3, "1"},           {3, OP_NE, 3, "0"},
      {-5, OP_GE, -4, "0"},        {-4, OP_GT, -5, "1"},
  };
  for (const BinaryCase& c : cases) {
    Assembler a;
    a.word(OP_LIT, c.left).word(OP_LIT, c.right).op(c.op);
    EXPECT_EQ(output_of(print_and_halt(a)), c.expected) << c.left << " op " << c.op << " " << c.right;
  }
}

TEST(Instructions, PrefixOperators) {
  const struct {
    int value;
    Opcode op;
    std::string expected;
  } cases[] = {
      {0, OP_NOT, "1"},           {5, OP_NOT, "0"},   {-1, OP_NOT, "0"},         {7, OP_NEG, "-7"},
      {-32768, OP_NEG, "-32768"}, {0, OP_BNOT, "-1"}, {0x00FF, OP_BNOT, "-256"},
  };
  for (const auto& c : cases) {
    Assembler a;
    a.word(OP_LIT, c.value).op(c.op);
    EXPECT_EQ(output_of(print_and_halt(a)), c.expected) << c.value << " op " << c.op;
  }
}

TEST(Instructions, ConditionalBranchesPopTheirCondition) {
  // For each branch and condition: prints T or F, then the depth check DROP must underflow.
  const struct {
    Opcode op;
    int condition;
    std::string taken;
  } cases[] = {
      {OP_BRT, 1, "T"},
      {OP_BRT, 0, "F"},
      {OP_BRF, 0, "T"},
      {OP_BRF, 9, "F"},
  };
  for (const auto& c : cases) {
    Assembler a;
    a.word(OP_LIT, c.condition).branch(c.op, "yes").lit_string("F").op(OP_PRINTS, 0).op(OP_HALT);
    a.label("yes").lit_string("T").op(OP_PRINTS, 0).op(OP_HALT);
    EXPECT_EQ(output_of(a), c.taken);
  }
}

// The short-circuit lists of OR (BRTSC) and AND (BRFSC): the second operand
// prints "x" when it is evaluated; exactly one value is left.
TEST(Instructions, ShortCircuitKeepsTheDecidingValue) {
  const struct {
    Opcode op;
    int first;
    std::string expected;
  } cases[] = {
      {OP_BRTSC, 0, "x5"},
      {OP_BRTSC, 3, "3"},
      {OP_BRFSC, 0, "0"},
      {OP_BRFSC, 2, "x5"},
  };
  for (const auto& c : cases) {
    Assembler a;
    a.word(OP_LIT, c.first).branch(c.op, "end").lit_string("x").op(OP_PRINTS, 0).word(OP_LIT, 5);
    a.label("end").op(OP_PRINTI, 0).op(OP_DROP).op(OP_HALT);
    const VmRun run = run_program(a);
    EXPECT_EQ(run.console, c.expected);
    EXPECT_EQ(run.error, "run-time error at 0010: stack underflow");  // the DROP found nothing
  }
}

TEST(Globals, IntegerAndByteVariablesWithInitialData) {
  Assembler a;
  a.variable_words = 4;
  a.data = {0, 1234, 0, 0};
  a.word(OP_GREF, 1).op(OP_PRINTI, 0).op(OP_PRINTN, 0);
  a.word(OP_LIT, 300).word(OP_GSETB, 2).word(OP_GREFB, 2).op(OP_PRINTI, 0).op(OP_PRINTN, 0);
  a.word(OP_GREF, 2).op(OP_PRINTI, 0).op(OP_PRINTN, 0);  // the high byte was cleared
  a.word(OP_LIT, -2).word(OP_GSET, 3).word(OP_GREFB, 3).op(OP_PRINTI, 0).op(OP_HALT);
  EXPECT_EQ(output_of(a), "1234\n44\n44\n254");
}

// F(x, y) with one local: x at -1, y at 0, the result slot at -2, the local at 3.
TEST(Frames, FunctionResultParametersAndLocals) {
  Assembler a;
  a.label("F").op(OP_RESERVE, 1).op(OP_LREF, -1).op(OP_LREF, 0).op(OP_SUB).op(OP_LSET, 3);
  a.op(OP_LREF, 3).op(OP_LSET, -2).op(OP_FRET);
  a.entry_here().lit_label("F").word(OP_LIT, 10).word(OP_LIT, 3).op(OP_CALL, 2);
  a.op(OP_PRINTI, 0).op(OP_PRINTN, 0);
  // A thousand calls in a 100-word stack: every frame must go away with its return.
  a.word(OP_LIT, 1000).word(OP_GSET, 0).label("loop");
  a.lit_label("F").word(OP_GREF, 0).word(OP_LIT, 1).op(OP_CALL, 2).word(OP_GSET, 0);
  a.word(OP_GREF, 0).branch(OP_BRT, "loop").word(OP_GREF, 0).op(OP_PRINTI, 0).op(OP_HALT);
  a.variable_words = 1;
  EXPECT_EQ(output_of(a), "7\n0");
}

// SUB down(n): IF n THEN PRINT n; down(n - 1). SRET leaves nothing behind.
TEST(Frames, RecursiveSubroutine) {
  Assembler a;
  a.label("down").op(OP_RESERVE, 0).op(OP_LREF, 0).branch(OP_BRF, "done");
  a.op(OP_LREF, 0).op(OP_PRINTI, 0).lit_label("down").op(OP_LREF, 0).word(OP_LIT, 1).op(OP_SUB);
  a.op(OP_CALL, 1).label("done").op(OP_SRET);
  a.entry_here().lit_label("down").word(OP_LIT, 5).op(OP_CALL, 1).op(OP_DROP).op(OP_HALT);
  const VmRun run = run_program(a);
  EXPECT_EQ(run.console, "54321");
  EXPECT_EQ(run.error, "run-time error at 001f: stack underflow");  // the DROP found nothing
}

// A function that never assigns its result returns 0, or the empty string,
// and not its own code address, which could pass for a live heap handle.
TEST(Frames, UnassignedResultIsZero) {
  Assembler a;
  a.variable_words = 2;
  a.op(OP_HALT).align().label("F").op(OP_RESERVE, 0).op(OP_FRET);  // F at address 2
  a.entry_here().lit_string("a").lit_string("b").op(OP_CAT).word(OP_GSETS, 0);  // heap handle 1
  a.lit_string("c").lit_string("d").op(OP_CAT).word(OP_GSETS, 1);               // heap handle 2
  a.lit_label("F").op(OP_CALL, 0).op(OP_PRINTI, 0).lit_string("|").op(OP_PRINTS, 0);
  a.lit_label("F").op(OP_CALL, 0).op(OP_PRINTS, 0).lit_string("|").op(OP_PRINTS, 0);
  a.word(OP_GREFS, 1).op(OP_PRINTS, 0).op(OP_HALT);
  EXPECT_EQ(output_of(a), "0||cd");
}

TEST(Frames, LocalArrayThroughLoff) {
  Assembler a;
  // SUB s: DIM t(3): header at 3 and 4, elements at 5 to 7; t(2) = 9; PRINT t(2); the array's base.
  a.label("s").op(OP_RESERVE, 5).word(OP_LIT, 3).op(OP_LSET, 3).word(OP_LIT, 3).op(OP_LSET, 4);
  a.op(OP_LOFF, 5).word(OP_LIT, 2).word(OP_LIT, 9).op(OP_ASET1);
  a.op(OP_LOFF, 5).word(OP_LIT, 2).op(OP_AREF1).op(OP_PRINTI, 0).op(OP_LREF, 7).op(OP_PRINTI, 0).op(OP_SRET);
  a.entry_here().lit_label("s").op(OP_CALL, 0).op(OP_HALT);
  EXPECT_EQ(output_of(a), "99");
}

TEST(Strings, ConcatenationAndComparisons) {
  const struct {
    Opcode op;
    std::string left, right, expected;
  } cases[] = {
      {OP_LTS, "abc", "abd", "1"}, {OP_LTS, "abc", "ab", "0"}, {OP_LES, "ab", "ab", "1"},
      {OP_EQS, "ab", "ab", "1"},   {OP_EQS, "ab", "aB", "0"},  {OP_NES, "", "a", "1"},
      {OP_GES, "b", "abc", "1"},   {OP_GTS, "ab", "ab", "0"},
  };
  for (const auto& c : cases) {
    Assembler a;
    a.lit_string(c.left).lit_string(c.right).op(c.op);
    EXPECT_EQ(output_of(print_and_halt(a)), c.expected) << c.left << " op " << c.op << " " << c.right;
  }
  Assembler cat;
  cat.lit_string("foo").lit_string("bar").op(OP_CAT).lit_string("!").op(OP_CAT).op(OP_PRINTS, 0).op(OP_HALT);
  EXPECT_EQ(output_of(cat), "foobar!");
}

// Strings are counted: ten thousand concatenations into a variable in a
// 64-byte heap only work when every replaced string is released.
TEST(Strings, ReplacedStringsAreReleased) {
  Assembler a;
  a.variable_words = 2;
  a.heap_bytes = 64;
  a.heap_handles = 4;
  a.word(OP_LIT, 10000).word(OP_GSET, 1).label("loop");
  a.lit_string("ab").lit_string("cd").op(OP_CAT).word(OP_GSETS, 0);
  a.word(OP_GREFS, 0).word(OP_GREFS, 0).op(OP_CAT).op(OP_DROP);
  a.word(OP_GREF, 1).word(OP_LIT, 1).op(OP_SUB).op(OP_DUP).word(OP_GSET, 1).branch(OP_BRT, "loop");
  a.word(OP_GREFS, 0).op(OP_PRINTS, 0).op(OP_HALT);
  EXPECT_EQ(output_of(a), "abcd");
}

// A SUB with a string parameter and a string local, written with the plain
// LREF/LSET that locals use, and released with LDECREF at its end.
TEST(Strings, ParametersAndLocalsAreReleasedOnReturn) {
  Assembler a;
  a.variable_words = 1;
  a.heap_bytes = 100;
  a.heap_handles = 8;
  a.label("show").op(OP_RESERVE, 1).op(OP_LREFS, 0).lit_string("-").op(OP_CAT).op(OP_LSET, 3);
  a.op(OP_LREF, 3).op(OP_LREF, 3).op(OP_CAT).op(OP_LSET, 3);
  a.op(OP_LREF, 3).op(OP_PRINTS, 0).op(OP_LDECREF, 0).op(OP_LDECREF, 3).op(OP_SRET);
  a.entry_here().word(OP_LIT, 3000).word(OP_GSET, 0).label("loop");
  a.lit_label("show").lit_string("x").lit_string("y").op(OP_CAT).op(OP_CALL, 1);
  a.word(OP_GREF, 0).word(OP_LIT, 1).op(OP_SUB).op(OP_DUP).word(OP_GSET, 0).branch(OP_BRT, "loop");
  a.op(OP_HALT);
  const VmRun run = run_program(a);
  EXPECT_EQ(run.status, 0) << run.error;
  ASSERT_EQ(run.console.size(), 3000u * 6);
  EXPECT_EQ(run.console.substr(0, 12), "xy-xy-xy-xy-");
}

TEST(Arrays, TwoDimensionalIntegerStringAndByteArrays) {
  Assembler a;
  // DIM m(2, 3) at 2 (header 2, 6); DIM b(3) AS BYTE at 10 (header 3, 3) = {1, 2, 3};
  // DIM s$(2) at 14 (header 2, 2).
  a.variable_words = 16;
  a.data = {2, 6, 0, 0, 0, 0, 0, 0, 3, 3, 0x0201, 0x0003, 2, 2, 0, 0};
  a.word(OP_LIT, 2).word(OP_LIT, 1).word(OP_LIT, 2).word(OP_LIT, 77).op(OP_ASET2);  // m(1, 2) = 77
  a.word(OP_GREF, 2 + 1 + 2 * 2).op(OP_PRINTI, 0).op(OP_PRINTN, 0);                 // lies at 1 + 2 * 2
  a.word(OP_LIT, 2).word(OP_LIT, 1).word(OP_LIT, 2).op(OP_AREF2).op(OP_PRINTI, 0).op(OP_PRINTN, 0);
  a.word(OP_LIT, 10).word(OP_LIT, 2).op(OP_AREF1B).op(OP_PRINTI, 0).op(OP_PRINTN, 0);
  a.word(OP_LIT, 10).word(OP_LIT, 1).word(OP_LIT, 0x1FF).op(OP_ASET1B);  // b(1) = 255
  a.word(OP_GREF, 10).op(OP_PRINTI, 0).op(OP_PRINTN, 0);                 // bytes 1, 255
  a.word(OP_LIT, 14).word(OP_LIT, 1).lit_string("hi").op(OP_ASET1S);
  a.word(OP_LIT, 14).word(OP_LIT, 1).op(OP_AREF1S).op(OP_PRINTS, 0);
  a.word(OP_LIT, 14).word(OP_LIT, 0).op(OP_AREF1S).op(OP_PRINTS, 0).op(OP_PRINTN, 0);  // empty
  a.word(OP_LIT, 10).word(OP_LIT, 1).word(OP_LIT, 0).word(OP_LIT, 5).op(OP_ASET2B);    // 2-D form of b
  a.word(OP_LIT, 10).word(OP_LIT, 1).word(OP_LIT, 0).op(OP_AREF2B).op(OP_PRINTI, 0).op(OP_HALT);
  EXPECT_EQ(output_of(a), "77\n77\n3\n-255\nhi\n5");
}

struct RoutineCase {
  int number;
  std::vector<std::string> strings;  // string arguments, pushed first
  std::vector<int> numbers;          // then integer arguments
  std::string expected;              // the result as printed
  bool string_result;
};

TEST(Routines, BuiltInRoutines) {
  const RoutineCase cases[] = {
      {0, {}, {-5}, "5", false},          {0, {}, {7}, "7", false},
      {2, {"hello"}, {2}, "he", true},    {2, {"hi"}, {9}, "hi", true},
      {2, {"hi"}, {-1}, "", true},        {3, {"hello"}, {3}, "llo", true},
      {3, {"hello"}, {0}, "", true},      {4, {"hello"}, {2, 3}, "ell", true},
      {4, {"hello"}, {4, 9}, "lo", true}, {4, {"hello"}, {9, 1}, "", true},
      {4, {"hello"}, {0, 2}, "he", true}, {5, {}, {65}, "A", true},
      {6, {}, {-12}, "-12", true},        {7, {" 42x"}, {}, "42", false},
      {7, {"-7"}, {}, "-7", false},       {7, {"abc"}, {}, "0", false},
      {8, {"A"}, {}, "65", false},        {8, {""}, {}, "0", false},
      {9, {"hello"}, {}, "5", false},
  };
  for (const RoutineCase& c : cases) {
    Assembler a;
    a.word(OP_LIT, 2 * c.number + 1);
    for (const std::string& s : c.strings) a.lit_string(s);
    for (int n : c.numbers) a.word(OP_LIT, n);
    a.op(OP_CALL, static_cast<int>(c.strings.size() + c.numbers.size()));
    a.op(c.string_result ? OP_PRINTS : OP_PRINTI, 0).op(OP_HALT);
    EXPECT_EQ(output_of(a), c.expected) << "routine " << c.number;
  }
}

TEST(Routines, RandomNumbersStayBelowTheLimit) {
  Assembler a;
  a.variable_words = 1;
  a.word(OP_LIT, 200).word(OP_GSET, 0).label("loop").word(OP_LIT, 3).word(OP_LIT, 6).op(OP_CALL, 1);
  a.op(OP_PRINTI, 0).word(OP_GREF, 0).word(OP_LIT, 1).op(OP_SUB).op(OP_DUP).word(OP_GSET, 0);
  a.branch(OP_BRT, "loop").op(OP_HALT);
  const std::string out = output_of(a);
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(std::set<char>(out.begin(), out.end()), (std::set<char>{'0', '1', '2', '3', '4', '5'}));
}

// A seed changes where RND starts; the same seed repeats, and no seed is the fixed one.
TEST(Routines, SeedChoosesTheRandomSequence) {
  Assembler a;
  for (int i = 0; i < 8; i++) a.word(OP_LIT, 2 * 1 + 1).word(OP_LIT, 1000).op(OP_CALL, 1).op(OP_PRINTI, 0).op(OP_PRINTT, 0);
  a.op(OP_HALT);
  const auto with_seed = [&](unsigned seed) {
    VmOptions options = host();
    options.random_seed = seed;
    return run_program(a, "", options).console;
  };
  EXPECT_EQ(output_of(a), with_seed(VmOptions::DEFAULT_RANDOM_SEED));
  EXPECT_EQ(with_seed(random_seed_for(7)), with_seed(random_seed_for(7)));
  EXPECT_NE(with_seed(random_seed_for(7)), with_seed(random_seed_for(8)));
  EXPECT_NE(with_seed(random_seed_for(0)), output_of(a));
  EXPECT_NE(random_seed_for(0), 0u);
}

TEST(Routines, LibraryRoutinesOfBothTargets) {
  Assembler kvx;  // GAMEPAD(0) reads nothing pressed; SOUND and WAITFORVSYNC do nothing
  kvx.word(OP_LIT, 2 * 12 + 1).word(OP_LIT, 440).op(OP_CALL, 1).word(OP_LIT, 2 * 10 + 1).op(OP_CALL, 0);
  kvx.word(OP_LIT, 2 * 11 + 1).word(OP_LIT, 0).op(OP_CALL, 1);
  EXPECT_EQ(output_of(print_and_halt(kvx)), "0");

  Assembler
      zorvandel;  // the PROP routines are accepted; GFX_READ_TILE outside a map gives its fourth argument
  zorvandel.target = 2;
  zorvandel.word(OP_LIT, 2 * 11 + 1).word(OP_LIT, 1).word(OP_LIT, 2).op(OP_CALL, 2);
  zorvandel.word(OP_LIT, 2 * 21 + 1).word(OP_LIT, 0).word(OP_LIT, 99).word(OP_LIT, 0).word(OP_LIT, -1);
  zorvandel.op(OP_CALL, 4).op(OP_PRINTI, 0).word(OP_LIT, 2 * 14 + 1).op(OP_CALL, 0);
  EXPECT_EQ(output_of(print_and_halt(zorvandel)), "-10");
}

TEST(Console, PrintZonesNewLinesAndDisplay) {
  Assembler a;
  a.lit_string("ab").op(OP_PRINTS, 0).op(OP_PRINTT, 0).lit_string("12345678").op(OP_PRINTS, 0);
  a.op(OP_PRINTT, 0).word(OP_LIT, 5).op(OP_PRINTI, 0).op(OP_PRINTN, 0).op(OP_PRINTT, 0).op(OP_PRINTN, 0);
  a.lit_string("on display").op(OP_PRINTS, 1).op(OP_PRINTT, 1).op(OP_PRINTN, 1).op(OP_HALT);
  VmRun run = run_program(a);
  EXPECT_EQ(run.console, "ab      12345678        5\n        \n");
  EXPECT_EQ(run.display, "on display      \n");

  const VmOptions board;  // a board's console is a serial line
  run = run_program(a, "", board);
  EXPECT_EQ(run.console, "ab      12345678        5\r\n        \r\n");
  EXPECT_EQ(run.display, "on display      \n");
}

// INPUT a, s$, b, c, d$: comma-separated fields, blanks around them dropped,
// a field that is no number gives 0, missing fields give 0 and "".
TEST(Console, InputFields) {
  Assembler a;
  a.op(OP_GETLINE, 0);
  a.op(OP_INPUTI, 0).op(OP_PRINTI, 0).lit_string("|").op(OP_PRINTS, 0);
  a.op(OP_INPUTS, 0).op(OP_PRINTS, 0).lit_string("|").op(OP_PRINTS, 0);
  a.op(OP_INPUTI, 0).op(OP_PRINTI, 0).lit_string("|").op(OP_PRINTS, 0);
  a.op(OP_INPUTI, 0).op(OP_PRINTI, 0).lit_string("|").op(OP_PRINTS, 0);
  a.op(OP_INPUTS, 0).op(OP_PRINTS, 0).lit_string("|").op(OP_PRINTS, 0);
  a.op(OP_GETLINE, 0).op(OP_INPUTI, 0).op(OP_PRINTI, 0).op(OP_HALT);
  EXPECT_EQ(output_of(a, " -12 ,  two words  , x\r\n7\n"), "-12|two words|0|0||7");
}

// A board's strings hold 32 characters: whatever makes a longer one keeps the first 32.
TEST(Strings, CutToThirtyTwoCharacters) {
  const std::string x31(31, 'x');
  const struct {
    const char* maker;
    std::function<void(Assembler&)> build;  // leaves one string on the stack
    std::string input, expected;
  } cases[] = {
      {"CAT to 31", [&](Assembler& a) { a.lit_string(std::string(30, 'x')).lit_string("a").op(OP_CAT); }, "",
       std::string(30, 'x') + "a"},
      {"CAT to 32", [&](Assembler& a) { a.lit_string(x31).lit_string("a").op(OP_CAT); }, "", x31 + "a"},
      {"CAT to 33", [&](Assembler& a) { a.lit_string(x31).lit_string("ab").op(OP_CAT); }, "", x31 + "a"},
      {"INPUT of 31", [](Assembler& a) { a.op(OP_GETLINE, 0).op(OP_INPUTS, 0); }, x31 + "\n", x31},
      {"INPUT of 32", [](Assembler& a) { a.op(OP_GETLINE, 0).op(OP_INPUTS, 0); }, x31 + "a\n", x31 + "a"},
      {"INPUT of 33", [](Assembler& a) { a.op(OP_GETLINE, 0).op(OP_INPUTS, 0); }, x31 + "ab\n", x31 + "a"},
      {"INPUT of 100", [](Assembler& a) { a.op(OP_GETLINE, 0).op(OP_INPUTS, 0); }, std::string(100, 'y') + "\n",
       std::string(32, 'y')},
      {"LEFT$ of a longer literal",
       [](Assembler& a) { a.word(OP_LIT, 2 * 2 + 1).lit_string(std::string(40, 'z')).word(OP_LIT, 35).op(OP_CALL, 2); },
       "", std::string(32, 'z')},
  };
  for (const auto& c : cases) {
    Assembler a;
    a.variable_words = 1;
    c.build(a);
    a.word(OP_GSETS, 0).word(OP_GREFS, 0).op(OP_PRINTS, 0).op(OP_PRINTT, 0);
    a.word(OP_LIT, 2 * 9 + 1).word(OP_GREFS, 0).op(OP_CALL, 1).op(OP_PRINTI, 0).op(OP_HALT);  // LEN
    EXPECT_EQ(output_of(a, c.input), c.expected + std::string(8 - c.expected.size() % 8, ' ') +
                                         std::to_string(c.expected.size()))
        << c.maker;
  }
}

TEST(Console, BoardEchoesAndHandlesBackspace) {
  Assembler a;
  a.op(OP_GETLINE, 0).op(OP_INPUTS, 0).lit_string("[").op(OP_PRINTS, 0).op(OP_PRINTS, 0);
  a.lit_string("]").op(OP_PRINTS, 0).op(OP_HALT);
  const VmOptions board;  // a board's console is a serial line
  const VmRun run = run_program(a,
                                "ab\bc\x7f\x7f\x7f"
                                "d\r",
                                board);
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.console, "ab\b \bc\b \b\b \bd\r\n[d]");
}

TEST(Images, TrailingFlashPaddingIsAccepted) {
  Assembler a;
  a.lit_string("ok").op(OP_PRINTS, 0).op(OP_HALT);
  std::vector<uint8_t> image = a.bytes();
  image.resize(image.size() + 300, 0);
  const VmRun run = run_image(image);
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.console, "ok");
}

}  // namespace

// A console that cannot wait in place (a web page's) has a byte at each
// resume only: the machine pauses at the INPUT and goes on with the line
// read so far, echoing each byte once.
class OneKeyPerResume : public VmConsole {
 public:
  explicit OneKeyPerResume(std::string keys) : keys_(std::move(keys)) {}
  int read_byte() override {
    if (!key_ready_ || position_ == keys_.size()) throw VmNotYet();
    key_ready_ = false;
    return static_cast<uint8_t>(keys_[position_++]);
  }
  void write_byte(int, uint8_t byte) override { output += static_cast<char>(byte); }
  void next_key() { key_ready_ = true; }
  std::string output;

 private:
  std::string keys_;
  size_t position_ = 0;
  bool key_ready_ = false;
};

TEST(Console, InputPausesForEachKeyAndGoesOn) {
  Assembler a;
  a.lit_string("n? ").op(OP_PRINTS, 0);
  a.op(OP_GETLINE, 0).op(OP_INPUTI, 0).word(OP_LIT, 2).op(OP_MUL).op(OP_PRINTI, 0).op(OP_HALT);
  VmImage image;
  std::string error;
  ASSERT_TRUE(load_image(a.bytes(), image, error)) << error;
  OneKeyPerResume console("21\r");
  const VmOptions board;
  Machine machine(image, console, board);
  for (int key = 0; key < 3; key++) {
    ASSERT_EQ(machine.resume(error), RunEnd::PAUSED) << error;
    console.next_key();
  }
  EXPECT_EQ(machine.resume(error), RunEnd::HALTED) << error;
  EXPECT_EQ(console.output, "n? 21\r\n42");
}
