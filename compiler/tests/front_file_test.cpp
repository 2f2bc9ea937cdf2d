// What a compilation leaves on disk, through the real zorvbasic command: a
// failed compilation never touches the previous image or its line map and
// leaves no temporary file; only a complete image takes the image's name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "front_run.h"

namespace {

using testsupport::TempDir;

constexpr const char* GOOD = "OPTION target = \"kvx\"\nPRINT \"good\"\n";

struct FailedCompile {
  const char* name;
  const char* source;
};

// One failure from each stage: the scanner, a statement, an INCLUDE, and one
// found only when the main code is written out.
const FailedCompile failures[] = {
    {"ScannerError", "OPTION target = \"kvx\"\nPRINT \"never closed\n"},
    {"StatementError", "OPTION target = \"kvx\"\nx = = 1\n"},
    {"IncludeError", "OPTION target = \"kvx\"\nINCLUDE \"missing.bas\"\n"},
    {"UndefinedLabel", "OPTION target = \"kvx\"\nPRINT 1\nGOTO nowhere\n"},
};

class FrontFiles : public ::testing::TestWithParam<FailedCompile> {};

TEST_P(FrontFiles, FailedCompileKeepsThePreviousImageAndMapByteForByte) {
  TempDir dir;
  front::Compiled good = front::compile_text(dir, GOOD);
  ASSERT_EQ(good.run.exit_status, 0) << good.run.out;
  ASSERT_FALSE(good.image.empty());
  const std::string good_map = testsupport::read_file(dir.file("prog.map"));
  ASSERT_FALSE(good_map.empty());
  const std::string good_symbols = testsupport::read_file(dir.file("prog.sym"));
  ASSERT_FALSE(good_symbols.empty());
  front::Compiled failed = front::compile_text(dir, GetParam().source);
  EXPECT_NE(failed.run.exit_status, 0);
  EXPECT_NE(failed.run.out.find("error: "), std::string::npos) << failed.run.out;
  EXPECT_EQ(failed.image, good.image);
  EXPECT_EQ(testsupport::read_file(dir.file("prog.map")), good_map);
  EXPECT_EQ(testsupport::read_file(dir.file("prog.sym")), good_symbols);
  EXPECT_EQ(testsupport::names_in(dir.path()), (std::set<std::string>{"prog.bas", "prog.bai", "prog.map", "prog.sym"}));
}

TEST_P(FrontFiles, FirstCompileThatFailsLeavesNoImage) {
  TempDir dir;
  front::Compiled failed = front::compile_text(dir, GetParam().source);
  EXPECT_NE(failed.run.exit_status, 0);
  EXPECT_EQ(testsupport::names_in(dir.path()), std::set<std::string>{"prog.bas"});
}

INSTANTIATE_TEST_SUITE_P(Stages, FrontFiles, ::testing::ValuesIn(failures),
                         [](const ::testing::TestParamInfo<FailedCompile>& info) {
                           return std::string(info.param.name);
                         });

// The missing target is found after the image is complete: the new image
// replaces the old one, and the compilation still fails without a new map
// (the old one names the old image, so the board does not believe it).
TEST(FrontFilesTarget, MissingTargetStillWritesItsCompleteImage) {
  TempDir dir;
  ASSERT_EQ(front::compile_text(dir, GOOD).run.exit_status, 0);
  const std::string good_map = testsupport::read_file(dir.file("prog.map"));
  front::Compiled compiled = front::compile_text(dir, "PRINT 1\n");
  EXPECT_NE(compiled.run.exit_status, 0);
  EXPECT_NE(compiled.run.out.find("error: target unknown"), std::string::npos) << compiled.run.out;
  ASSERT_GE(compiled.image.size(), 30u);
  EXPECT_EQ(compiled.image.substr(0, 7), "QKBASIC");
  EXPECT_EQ(compiled.image[10], 0) << "target byte";
  EXPECT_EQ(testsupport::read_file(dir.file("prog.map")), good_map);
  EXPECT_EQ(testsupport::names_in(dir.path()), (std::set<std::string>{"prog.bas", "prog.bai", "prog.map", "prog.sym"}));
}

}  // namespace
