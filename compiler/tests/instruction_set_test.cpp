// The compiler's instruction table and runtime routine tables agree with the
// golden table that the virtual board's machine is checked against too.
#include <map>
#include <string>

#include "code.h"
#include "core_fixture.h"
#include "instruction_set.h"
#include "runtime.h"
#include "statements.h"
#include "symbols.h"

using namespace bytecode;

namespace {

using testsupport::golden_instruction_set;
using testsupport::GoldenRoutine;

// Gives the format as the word the golden table uses, so that a mismatch is reported in readable
// form. A value outside the enumeration ends in "?".
const char* operand_name(OperandFormat format) {
  switch (format) {
    case OPERAND_NONE: return "none";
    case OPERAND_BYTE: return "byte";
    case OPERAND_WORD: return "word";
    case OPERAND_BRANCH: return "branch";
  }
  return "?";
}

TEST(InstructionSet, CompilerTableMatchesTheGoldenTable) {
  const auto golden = golden_instruction_set().instructions;
  // Must stop the test on a mismatch, because the loop uses the golden table's row numbers to
  // index the compiler's table.
  ASSERT_EQ(golden.size(), static_cast<size_t>(OPCODE_COUNT));
  for (size_t i = 0; i < golden.size(); ++i) {
    // Rows are paired by position, so the order of the two tables has to agree as well as their
    // contents.
    const OpcodeInfo& row = opcode_table[i];
    EXPECT_EQ(row.code, golden[i].code) << golden[i].mnemonic;
    EXPECT_STREQ(row.mnemonic, golden[i].mnemonic.c_str());
    EXPECT_STREQ(operand_name(row.format), golden[i].operand.c_str()) << golden[i].mnemonic;
  }
  // One more row follows the last instruction, and its null mnemonic marks the end of the table.
  EXPECT_EQ(opcode_table[OPCODE_COUNT].mnemonic, nullptr);
}

class RoutineTables : public CoreTest {
 protected:
  // The routines a program sees: every function symbol the declarations made,
  // as a golden row (library left empty), by name.
  std::map<std::string, GoldenRoutine> declared_routines() {
    std::map<std::string, GoldenRoutine> routines;
    for (const Symbol* symbol = cx->scopes.globals.head; symbol; symbol = symbol->next) {
      if (!symbol->type || symbol->type->kind != TYPE_FUNCTION) continue;
      // A routine's symbol holds twice its number plus one, and this undoes it: value 21 gives (21
      // - 1) / 2 = 10.
      routines[symbol->name] = GoldenRoutine{"", (symbol->value - 1) / 2, symbol->name,
                                             arguments_of(symbol->type), letter_of(symbol->type->inner)};
    }
    return routines;
  }

  // A null type means no result and gives an empty string. Arrays get capitals, "B" for bytes and
  // "I" for other elements.
  static std::string letter_of(const TypeInfo* type) {
    if (!type) return "";
    switch (type->kind) {
      case TYPE_INTEGER: return "i";
      case TYPE_BYTE: return "b";
      case TYPE_STRING: return "s";
      case TYPE_ARRAY: return type->inner->kind == TYPE_BYTE ? "B" : "I";
      default: return "?";
    }
  }

  // The parameters after the result slot, which a routine with a result has first.
  static std::string arguments_of(const TypeInfo* signature) {
    std::string letters;
    const Symbol* parameter = signature->params.head;
    // The result slot is no argument. For a string result, the parameters slot, string and integer
    // give "si".
    if (signature->inner && parameter) parameter = parameter->next;
    for (; parameter; parameter = parameter->next) letters += letter_of(parameter->type);
    return letters;
  }

  // Checks both directions: each golden row must be declared with the same number, arguments and
  // result, and the equal count then rules out declared routines that the golden table lacks. The
  // "builtin" rows count for every library, since those routines are declared each time.
  void expect_library(const std::string& library, const std::map<std::string, GoldenRoutine>& declared) {
    size_t rows = 0;
    for (const GoldenRoutine& golden : golden_instruction_set().routines) {
      if (golden.library != library && golden.library != "builtin") continue;
      ++rows;
      auto found = declared.find(golden.name);
      ASSERT_NE(found, declared.end()) << golden.name << " is not declared for " << library;
      EXPECT_EQ(found->second.number, golden.number) << golden.name;
      EXPECT_EQ(found->second.arguments, golden.arguments) << golden.name;
      EXPECT_EQ(found->second.result, golden.result) << golden.name;
    }
    EXPECT_EQ(declared.size(), rows) << "routines declared for " << library << " but not in the golden table";
  }
};

TEST_F(RoutineTables, BuiltinAndLibraryRoutinesMatchTheGoldenTable) {
  declare_builtin_routines(*cx);
  expect_library("builtin", declared_routines());
  for (const char* library : {"kvx", "zorvandel"}) {
    // Each library needs a fresh context. Routines of the one before would stay among the globals
    // and upset the count.
    cx = std::make_unique<CompileContext>();
    init_context(*cx, 0);
    declare_builtin_routines(*cx);
    set_target(*cx, library);
    expect_library(library, declared_routines());
  }
}

}  // namespace
