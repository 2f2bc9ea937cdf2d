// The documentation keeps up with the kit: the language reference names
// every runtime routine of each family with its signature.
#include <gtest/gtest.h>

#include <string>

#include "instruction_set.h"
#include "process.h"

namespace {

// The part of the reference from the heading that starts with `heading` to the next "## ".
std::string section(const std::string& text, const std::string& heading) {
  size_t start = text.find("\n## " + heading);
  if (start == std::string::npos) return "";
  size_t end = text.find("\n## ", start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// How the reference writes a call: "PLOT(x, y, colour)", "GAMEPAD(pad) → INTEGER",
// "WAITFORVSYNC()"; one parameter name for each signature letter.
size_t parameters_in(const std::string& call) {
  size_t open = call.find('('), close = call.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close == open + 1) return 0;
  size_t count = 1;
  int depth = 0;
  for (size_t i = open + 1; i < close; i++) {
    if (call[i] == '(') depth++;
    if (call[i] == ')') depth--;
    if (call[i] == ',' && depth == 0) count++;
  }
  return count;
}

TEST(LanguageReference, DocumentsEveryRoutineOfEachFamilyWithItsSignature) {
  const std::string reference = testsupport::read_file(std::string(SOURCE_DIR) + "/docs/language.md");
  ASSERT_FALSE(reference.empty());
  const std::string sections[] = {section(reference, "Built-in routines"), section(reference, "KVX boards"),
                                  section(reference, "Zorvandel boards")};
  for (const testsupport::GoldenRoutine& routine : testsupport::golden_instruction_set().routines) {
    SCOPED_TRACE(routine.library + " " + routine.name);
    const std::string& part = sections[routine.library == "builtin" ? 0 : routine.library == "kvx" ? 1 : 2];
    const std::string row = "| `" + routine.name + "` | `";
    size_t at = part.find(row);
    ASSERT_NE(at, std::string::npos) << "no row for the routine";
    size_t call_start = at + row.size();
    const std::string call = part.substr(call_start, part.find('`', call_start) - call_start);
    EXPECT_EQ(call.rfind(routine.name + "(", 0), 0u) << call;
    EXPECT_EQ(parameters_in(call), routine.arguments.size()) << call;
    EXPECT_EQ(call.find("→") != std::string::npos, !routine.result.empty()) << call;
  }
}

}  // namespace
