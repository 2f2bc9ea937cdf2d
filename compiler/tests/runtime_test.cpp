/*
 * Checks what declaring routines, choosing a target and setting the heap leave behind in the
 * compile context. Source text goes through compile_lines, which reads, scans and compiles it
 * statement by statement. The tests then look at the global symbol scope and at the image header.
 * They share the fixture's context cx, so declarations pile up within one test.
 */
#include <string>

#include "core_fixture.h"
#include "diag.h"
#include "runtime.h"
#include "statements.h"
#include "symbols.h"

using namespace bytecode;

namespace {

class RuntimeTest : public CoreTest {
 protected:
  // Compiles each line of text as a statement.
  void compile_lines(const std::string& text) {
    open_text(text);
    while (read_line(*cx)) {
      int token = next_token(*cx);
      // An empty line yields TOK_EOL at once and holds no statement to compile.
      if (token != TOK_EOL) compile_statement(*cx, token);
    }
  }

  // Gives -1 for an undeclared name. The routine values expected here are positive and odd, so a
  // missing routine cannot pass for one.
  int routine_value(const char* name) {
    Symbol* symbol = find_symbol(cx->scopes.globals, name);
    return symbol ? symbol->value : -1;
  }
};

TEST_F(RuntimeTest, BuiltinRoutinesHaveOddValuesInTableOrder) {
  declare_builtin_routines(*cx);
  const char* names[] = {"ABS", "RND", "LEFT$", "RIGHT$", "MID$", "CHR$", "STR$", "VAL", "ASC", "LEN"};
  // Walking the list from its head checks the order of declaration as well as the values: ABS is
  // 1, RND 3, and so on up to LEN with 19.
  const Symbol* symbol = cx->scopes.globals.head;
  for (int number = 0; number < 10; ++number, symbol = symbol->next) {
    ASSERT_NE(symbol, nullptr);
    EXPECT_STREQ(symbol->name, names[number]);
    EXPECT_EQ(symbol->value, 2 * number + 1);
  }
  // The list must end after the tenth routine, so an extra builtin fails here.
  EXPECT_EQ(symbol, nullptr);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "left$")->type->param_count, 0);
}

TEST_F(RuntimeTest, TargetKvxDeclaresItsRoutinesAndSetsTheTargetByte) {
  compile_lines("OPTION TARGET = \"KVX\"\n");
  EXPECT_EQ(cx->image.header.target, TARGET_KVX);
  EXPECT_EQ(routine_value("WAITFORVSYNC"), 21);
  EXPECT_EQ(routine_value("plot"), 27);
  EXPECT_EQ(routine_value("SETSPRITE"), 51);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "GAMEPAD")->type->inner, &cx->type_integer);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "TEXT")->type->inner, nullptr);
  // COLOR_RED comes with the other target and must not appear under this one.
  EXPECT_EQ(find_symbol(cx->scopes.globals, "COLOR_RED"), nullptr);
}

TEST_F(RuntimeTest, TargetZorvandelDeclaresConstantsThenRoutines) {
  compile_lines("option target = \"Zorvandel\"\n");
  EXPECT_EQ(cx->image.header.target, TARGET_ZORVANDEL);
  const std::pair<const char*, int> constants[] = {
      {"COLOR_BLACK", 2}, {"COLOR_WHITE", 7}, {"COLOR_RED", 94}, {"COLOR_GREEN", 174}, {"COLOR_BLUE", 14}};
  for (const auto& constant : constants) {
    Symbol* symbol = find_symbol(cx->scopes.globals, constant.first);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->value, constant.second);
    // Types are compared by address: a constant points at the context's own integer type.
    EXPECT_EQ(symbol->type, &cx->type_integer);
  }
  EXPECT_EQ(routine_value("GFX_DEFINE_TILE_MAP"), 31);
  EXPECT_EQ(routine_value("GFX_READ_TILE"), 43);
  EXPECT_EQ(routine_value("PROP"), 21);
  EXPECT_EQ(routine_value("PROP_RESULT"), 29);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "GFX_LOAD_TILE")->type->params.head->next->type,
            &cx->type_integer_array);
}

// A second OPTION target keeps the first one's routines, so PLOT is still 27, while the header's
// single target byte is overwritten.
TEST_F(RuntimeTest, SecondTargetAddsItsNamesAndTheLastTargetByteWins) {
  compile_lines("OPTION target = \"kvx\"\nOPTION target = \"zorvandel\"\n");
  EXPECT_EQ(cx->image.header.target, TARGET_ZORVANDEL);
  EXPECT_EQ(routine_value("PLOT"), 27);
  EXPECT_EQ(routine_value("PROP"), 21);
}

// A target does not replace a name that already exists: PLOT stays the same integer variable, and
// the target's other routines, such as LINE, are still declared.
TEST_F(RuntimeTest, NameUsedBeforeTheTargetStaysWhatItWas) {
  Symbol* plot = declare_implicit_variable(*cx, "PLOT");
  compile_lines("OPTION target = \"kvx\" the rest is not read\n");
  EXPECT_EQ(cx->image.header.target, TARGET_KVX);
  EXPECT_EQ(find_symbol(cx->scopes.globals, "plot"), plot);
  EXPECT_EQ(plot->type, &cx->type_integer);
  EXPECT_EQ(routine_value("LINE"), 29);
}

TEST_F(RuntimeTest, HeapSettingsReadTheirNumbersAsText) {
  struct Case {
    const char* text;
    int bytes, handles;
  };
  // Without a colon the handles are bytes / 32, rounded down: 2048 gives 64 and 100 gives 3. Text
  // that is no number reads as 0, so "64:" has 0 handles. Zero bytes force zero handles, even in
  // "0:10".
  const Case cases[] = {
      {"2048", 2048, 64}, {"2048:10", 2048, 10}, {"0:10", 0, 0}, {"abc", 0, 0},
      {"100", 100, 3},    {" +64", 64, 2},       {"64:", 64, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the check below proves this call set it.
    cx->heap_given = 0;
    set_heap(*cx, c.text);
    EXPECT_EQ(cx->image.header.heap_bytes, c.bytes) << c.text;
    EXPECT_EQ(cx->image.header.heap_handles, c.handles) << c.text;
    EXPECT_TRUE(cx->heap_given);
  }
}

TEST_F(RuntimeTest, HeapDefaultsApplyOnlyWithoutOptionHeap) {
  apply_heap_defaults(*cx);
  EXPECT_EQ(cx->image.header.heap_bytes, 1024);
  EXPECT_EQ(cx->image.header.heap_handles, 32);
  compile_lines("OPTION Heap = \"0\"\n");
  // An explicit heap of 0 counts as given, so this second call must leave the zeros alone.
  apply_heap_defaults(*cx);
  EXPECT_EQ(cx->image.header.heap_bytes, 0);
  EXPECT_EQ(cx->image.header.heap_handles, 0);
}

TEST_F(RuntimeTest, OptionErrorsNameWhatWasWrong) {
  struct Case {
    const char* source;
    const char* message;
  };
  // The doubled quotes in ''='' arise because the display name of a character token already has
  // quotes and the message adds its own.
  const Case cases[] = {
      {"OPTION target = \"tile\"", "error: unknown runtime: tile"},
      {"OPTION speed = \"fast\"", "error: unknown option: speed"},
      {"OPTION target \"kvx\"", "error: Expecting ''='', found '<STRING>'"},
      {"OPTION target = kvx", "error: Expecting '<STRING>', found '<IDENTIFIER>'"},
      {"OPTION = \"kvx\"", "error: Expecting '<IDENTIFIER>', found ''=''"},
  };
  for (const Case& c : cases) {
    // An aborted compilation stops in the middle of a statement, so each case starts from a newly
    // set up fixture. The calls still pair up with the ones the test framework makes around the
    // test.
    TearDown();
    SetUp();
    EXPECT_ABORTS(compile_lines(c.source)) << c.source;
    EXPECT_EQ(first_message_line(), c.message);
  }
}

}  // namespace
