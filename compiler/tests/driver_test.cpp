#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../tests/support/process.h"
#include "compiler.h"
#include "context.h"

namespace {

const char TARGET_UNKNOWN[] =
    "error: target unknown, please add an OPTION target = [ kvx | zorvandel ] to your source file\n";

const char DEFAULT_REPORT_OF_HALT[] =
    "code size:     1\n"
    "variable size: 0\n"
    "stack size:    200\n"
    "heap size:     1112\n"
    "total sram:    1312\n";

class DriverTest : public ::testing::Test {
 protected:
  // Compiles source text; returns the result and leaves the output in `out`.
  int compile(const std::string& text, int listing = 0) {
    dir.write("prog.bas", text);
    testing::internal::CaptureStdout();
    int result = compile_file(source.c_str(), image.c_str(), listing);
    out = testing::internal::GetCapturedStdout();
    return result;
  }

  testsupport::TempDir dir;
  std::string source = dir.file("prog.bas");
  std::string image = dir.file("prog.bai");
  std::string out;
};

TEST_F(DriverTest, EmptySourceWritesAnImageOfHaltThenReportsTheMissingTarget) {
  EXPECT_EQ(compile(""), 0);
  EXPECT_EQ(out, std::string(DEFAULT_REPORT_OF_HALT) + TARGET_UNKNOWN);
  std::string bytes = testsupport::read_file(image);
  ASSERT_EQ(bytes.size(), 31u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("QKBASIC", 8));
  EXPECT_EQ(bytes[10], 0);  // no target
  EXPECT_EQ(bytes[30], 0);  // HALT
  EXPECT_EQ(tracked_bytes(), 0);
}

TEST_F(DriverTest, ProgramWithATargetCompilesWithoutLeaks) {
  EXPECT_EQ(compile("REM a program\n\nOPTION target = \"kvx\"\n"), 1);
  EXPECT_EQ(out, DEFAULT_REPORT_OF_HALT);
  EXPECT_EQ(testsupport::read_file(image)[10], 1);
  EXPECT_EQ(tracked_bytes(), 0);
}

TEST_F(DriverTest, MissingSourceLeavesAnEmptyImage) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(compile_file(dir.file("none.bas").c_str(), image.c_str(), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: opening '" + dir.file("none.bas") + "'\n");
  EXPECT_TRUE(testsupport::file_exists(image));
  EXPECT_EQ(testsupport::read_file(image), "");
}

TEST_F(DriverTest, UncreatableImageIsReported) {
  dir.write("prog.bas", "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(compile_file(source.c_str(), dir.file("no/such/dir.bai").c_str(), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "error: creating output file: " + dir.file("no/such/dir.bai") + "\n");
}

TEST_F(DriverTest, FirstErrorEndsTheCompilationWithOneReport) {
  EXPECT_EQ(compile("OPTION target = \"kvx\"\n  AS x\nAS y\n"), 0);
  EXPECT_EQ(out, "error: unknown statement type\n"
                 "  file '" + source + "', line 2\n"
                 "      AS x\n\n"
                 "      ^\n");
  EXPECT_EQ(testsupport::read_file(image), "");
  EXPECT_EQ(tracked_bytes(), 0);
}

TEST_F(DriverTest, BlocksLeftByAnEarlierCompilationAreReportedAndAFailureReleasesThem) {
  void* forgotten = tracked_alloc("TST", 12);
  ASSERT_NE(forgotten, nullptr);
  EXPECT_EQ(compile("OPTION target = \"zorvandel\"\n"), 1);
  EXPECT_EQ(out, std::string(DEFAULT_REPORT_OF_HALT) +
                     "warning: memory leak of 12 bytes\n"
                     "  TST 12\n");
  EXPECT_EQ(compile(""), 0);
  EXPECT_EQ(tracked_bytes(), 0);
}

TEST_F(DriverTest, ListingShowsTheMainCodeAndTheGlobalSymbols) {
  EXPECT_EQ(compile("OPTION target = \"kvx\"\n", 1), 1);
  EXPECT_EQ(out.substr(0, out.find("constants:")), "main:\n0000 00       HALT\n");
  EXPECT_NE(out.find("constants:\n  ABS 0001\n  RND 0003\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  LEN 0013\n  WAITFORVSYNC 0015\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  SETSPRITE 0033\ncode size:     1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("variables:"), std::string::npos);
}

TEST(FileNames, ImageNameReplacesTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"pong.bas", "pong.bai"},         {"c.BAS", "c.bai"},
      {"pong", "pong.bai"},             {"old.dir\\pong", "old.dir\\pong.bai"},
      {"old.dir/pong", "old.dir/pong.bai"}, {"a.b\\c", "a.b\\c.bai"},
      {"dir/x.y.bas", "dir/x.y.bai"},   {".bas", ".bai"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_name_for(c.first), c.second) << c.first;
  std::string long_path(3000, 'd');
  EXPECT_EQ(output_name_for(long_path + "/p.bas"), long_path + "/p.bai");
}

TEST(FileNames, ExtensionsAreComparedWithoutCase) {
  EXPECT_EQ(file_extension("dir.x/name"), ".x/name");
  EXPECT_EQ(file_extension("name"), "");
  EXPECT_EQ(file_extension("a.tar.gz"), ".gz");
  EXPECT_TRUE(has_bas_extension("X.BAS"));
  EXPECT_TRUE(has_bas_extension("x.Bas"));
  EXPECT_FALSE(has_bas_extension("x.bas.txt"));
  EXPECT_FALSE(has_bas_extension("xbas"));
  EXPECT_TRUE(has_bai_extension("y.BAI"));
  EXPECT_FALSE(has_bai_extension("y.bas"));
}

TEST(IncludePath, LooksBesideTheProgramsDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/kit/bin/zorvbasic", "/opt/kit/include/lib.bas"},
      {"/opt/kit/src/Release/zorvbasic", "/opt/kit/include/lib.bas"},
      {"/opt/kit/src/Debug/zorvbasic", "/opt/kit/include/lib.bas"},
      {"/opt/kit/src/release/zorvbasic", "/opt/kit/src/include/lib.bas"},
      {"/bin/zorvbasic", "/include/lib.bas"},
      {"/zorvbasic", "/include/lib.bas"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::path(include_path_in_kit(c.first, "/nonexistent", "lib.bas")),
              std::filesystem::path(c.second)) << c.first;
}

TEST(IncludePath, InstalledKitIsUsedWhenOnlyItHoldsTheFile) {
  testsupport::TempDir kit;
  std::string program = kit.file("bin/zorvbasic");
  std::string installed = kit.file("share/zorvbasic/include");
  for (const std::string& directory : {kit.file("bin"), kit.file("include"), installed})
    std::filesystem::create_directories(directory);
  kit.write("share/zorvbasic/include/only.bas", "");
  kit.write("share/zorvbasic/include/both.bas", "");
  kit.write("include/both.bas", "");
  // Compared as paths: Windows separates with "\\", which names the same file.
  using std::filesystem::path;
  EXPECT_EQ(path(include_path_in_kit(program, installed, "only.bas")), path(installed + "/only.bas"));
  EXPECT_EQ(path(include_path_in_kit(program, installed, "both.bas")), path(kit.file("include/both.bas")));
  EXPECT_EQ(path(include_path_in_kit(program, installed, "none.bas")), path(kit.file("include/none.bas")));
}

TEST(IncludePath, UsesTheRunningProgramsOwnPath) {
  // This test program lives in <build>/compiler/tests.
  std::filesystem::path tests = std::filesystem::canonical(CORE_TEST_BINARY_DIR);
  // Compared as paths: Windows separates with "\\", which names the same file.
  EXPECT_EQ(std::filesystem::path(include_path_for("x.bas")), tests.parent_path() / "include" / "x.bas");
}

}  // namespace
