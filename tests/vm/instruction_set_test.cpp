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

// What the loader checks of an operand follows from its kind in the golden table.
TEST(InstructionSet, OperandClassesFitTheGoldenOperands) {
  const std::map<OperandClass, std::string> operand_of = {
      {CLASS_VARIABLE, "word"}, {CLASS_FRAME, "byte"}, {CLASS_DEVICE, "byte"},
      {CLASS_LATE_DEVICE, "byte"}, {CLASS_INPUT, "byte"}, {CLASS_TARGET, "branch"}, {CLASS_NONE, "none"}};
  for (const auto& golden : golden_instruction_set().instructions) {
    const InstructionInfo& info = INSTRUCTIONS[golden.code];
    const auto expected = operand_of.find(info.operand_class);
    if (expected != operand_of.end()) EXPECT_EQ(golden.operand, expected->second) << golden.mnemonic;
    else EXPECT_TRUE(golden.operand == "byte" || golden.operand == "word") << golden.mnemonic;
  }
}

// Instructions that share a handler of the loop differ only in what the
// compiler knows of their values: the same operand and the same stack effect.
TEST(InstructionSet, InstructionsSharingAHandlerAgreeInTheGoldenTable) {
  std::map<int, const testsupport::GoldenInstruction*> first_with;
  for (const auto& golden : golden_instruction_set().instructions) {
    const Handler handler = INSTRUCTIONS[golden.code].handler;
    if (handler == H_RARE) continue;  // left to a function outside the loop, by code
    const auto found = first_with.emplace(handler, &golden);
    if (found.second) continue;
    const auto& first = *found.first->second;
    EXPECT_EQ(golden.operand, first.operand) << golden.mnemonic << " and " << first.mnemonic;
    EXPECT_EQ(golden.pops, first.pops) << golden.mnemonic << " and " << first.mnemonic;
    EXPECT_EQ(golden.pushes, first.pushes) << golden.mnemonic << " and " << first.mnemonic;
  }
  EXPECT_GT(first_with.size(), 40u);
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
    EXPECT_LE(std::string(routine->arguments).size(), ROUTINE_ARGUMENTS_MAX) << golden.name;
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
