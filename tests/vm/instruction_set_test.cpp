// The machine's instruction table and routine tables agree with the golden
// table that the compiler is checked against too.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "image.h"
#include "instruction_set.h"
#include "opcodes.h"
#include "routines.h"

using namespace machine_code;

namespace {

using testsupport::golden_instruction_set;

std::string operand_name(OperandKind operand) {
  switch (operand) {
    case OPERAND_NONE: return "none";
    case OPERAND_BYTE: return "byte";
    case OPERAND_WORD: return "word";
    case OPERAND_BRANCH: return "branch";
  }
  return "?";
}

std::string count_text(int8_t count) {
  if (count == STACK_OPERAND) return "n";
  if (count == STACK_OPERAND_PLUS_ONE) return "n+1";
  if (count == STACK_VARIES) return "?";
  return std::to_string(count);
}

TEST(InstructionSet, MachineTableMatchesTheGoldenTable) {
  const auto golden = golden_instruction_set().instructions;
  ASSERT_EQ(golden.size(), static_cast<size_t>(OP_COUNT));
  for (size_t code = 0; code < golden.size(); code++) {
    const InstructionInfo& info = INSTRUCTIONS[code];
    EXPECT_EQ(golden[code].code, static_cast<int>(code)) << golden[code].mnemonic;
    EXPECT_EQ(info.mnemonic, golden[code].mnemonic);
    EXPECT_EQ(operand_name(info.operand), golden[code].operand) << golden[code].mnemonic;
    EXPECT_EQ(count_text(info.pops), golden[code].pops) << golden[code].mnemonic;
    EXPECT_EQ(count_text(info.pushes), golden[code].pushes) << golden[code].mnemonic;
  }
}

TEST(InstructionSet, MachineRoutinesMatchTheGoldenTable) {
  const std::map<std::string, int> targets = {
      {"builtin", TARGET_NONE}, {"kvx", TARGET_KVX}, {"zorvandel", TARGET_ZORVANDEL}};
  std::map<std::string, int> after_last;  // the first number past each library
  for (const auto& golden : golden_instruction_set().routines) {
    const int target = targets.at(golden.library);
    const Routine* routine = find_routine(target, golden.number);
    ASSERT_NE(routine, nullptr) << golden.name;
    EXPECT_EQ(routine->name, golden.name);
    EXPECT_EQ(routine->arguments, golden.arguments) << golden.name;
    EXPECT_EQ(routine->has_result, !golden.result.empty()) << golden.name;
    // The built-in routines are there whatever the target.
    if (golden.library == "builtin") {
      EXPECT_EQ(find_routine(TARGET_KVX, golden.number), routine);
    }
    after_last[golden.library] = std::max(after_last[golden.library], golden.number + 1);
  }
  for (const auto& library : after_last)
    EXPECT_EQ(find_routine(targets.at(library.first), library.second), nullptr)
        << "the machine has more " << library.first << " routines than the golden table";
}

}  // namespace
