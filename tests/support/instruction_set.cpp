/*
 * Reads the golden instruction set from a text file into lists of instructions and routines, in
 * file order. The first word of a line picks its kind; blank lines and lines starting with # are
 * skipped. A line it cannot read fails the running test, but reading goes on.
 */
#include "instruction_set.h"

#include <gtest/gtest.h>

#include <sstream>

#include "process.h"

namespace testsupport {

namespace {

// Fields are split at white space, so an empty one needs the dash to hold its place.
std::string none_as_empty(const std::string& field) { return field == "-" ? "" : field; }

}  // namespace

InstructionSet golden_instruction_set() {
  InstructionSet set;
  std::istringstream lines(read_file(INSTRUCTION_SET_FILE));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "instruction") {
      GoldenInstruction row;
      fields >> std::hex >> row.code >> row.mnemonic >> row.operand >> row.pops >> row.pushes;
      // Besides missing fields this catches extra ones: eof() holds only if the last field ends
      // the line.
      EXPECT_TRUE(fields && fields.eof()) << "unreadable: " << line;
      set.instructions.push_back(row);
    } else if (kind == "routine") {
      GoldenRoutine row;
      fields >> row.library >> row.number >> row.name >> row.arguments >> row.result;
      EXPECT_TRUE(fields && fields.eof()) << "unreadable: " << line;
      row.arguments = none_as_empty(row.arguments);
      row.result = none_as_empty(row.result);
      set.routines.push_back(row);
    } else {
      ADD_FAILURE() << "unknown line: " << line;
    }
  }
  return set;
}

}  // namespace testsupport
