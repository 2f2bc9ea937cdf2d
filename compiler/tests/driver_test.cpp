#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/support/process.h"
#include "compiler.h"
#include "context.h"
#include "diag.h"
#include "kit_data.h"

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
}

TEST_F(DriverTest, ProgramWithATargetCompilesWithoutLeaks) {
  EXPECT_EQ(compile("REM a program\n\nOPTION target = \"kvx\"\n"), 1);
  EXPECT_EQ(out, DEFAULT_REPORT_OF_HALT);
  EXPECT_EQ(testsupport::read_file(image)[10], 1);
}

TEST_F(DriverTest, MissingSourceLeavesNoImage) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(compile_file(dir.file("none.bas").c_str(), image.c_str(), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: opening '" + dir.file("none.bas") + "'\n  " +
                                                         dir.file("none.bas") + ": No such file or directory\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "an image or a temporary was left";
}

TEST_F(DriverTest, UncreatableImageIsReported) {
  dir.write("prog.bas", "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(compile_file(source.c_str(), dir.file("no/such/dir.bai").c_str(), 0), 0);
  // After the size report of the image that could not be written.
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(out.find("error: ")), "error: creating output file: " + dir.file("no/such/dir.bai") +
                                                 "\n  " + dir.file("no/such/dir.bai") +
                                                 ": No such file or directory\n");
}

TEST_F(DriverTest, FirstErrorEndsTheCompilationWithOneReport) {
  EXPECT_EQ(compile("OPTION target = \"kvx\"\n  AS x\nAS y\n"), 0);
  EXPECT_EQ(out, "error: unknown statement type\n"
                 "  file '" + source + "', line 2\n"
                 "      AS x\n\n"
                 "      ^\n");
  EXPECT_EQ(testsupport::read_file(image), "");
}

// The console compile maps a large source and writes the maps from their
// compact records; the image and both maps are those of the same text
// compiled in memory, whose symbols carry their uses as spans.
TEST_F(DriverTest, LargeSourceCompilesAsTheSameTextInMemory) {
  std::string text = "OPTION target = \"kvx\"\nDEF LIMIT = 3\n";
  while (text.size() < (size_t{2} << 20)) text += "REM a line of comment text, again and again\n";
  text += "count = LIMIT\nDO WHILE count > 0\n  count = count - 1\nLOOP\nPRINT count\n";
  ASSERT_EQ(compile(text), 1) << out;
  const CompileResult in_memory = compile_source(source, text, disk_reader(), CompileOptions());
  ASSERT_TRUE(in_memory.ok);
  const std::string image_bytes(in_memory.image.begin(), in_memory.image.end());
  EXPECT_TRUE(testsupport::read_file(image) == image_bytes);
  EXPECT_EQ(testsupport::read_file(dir.file("prog.map")), in_memory.line_map);
  EXPECT_EQ(testsupport::read_file(dir.file("prog.sym")), in_memory.symbol_map);
  size_t uses = 0;
  for (const SymbolInfo& symbol : in_memory.symbols.symbols) uses += symbol.uses.size();
  EXPECT_EQ(uses, 5u);  // LIMIT once, count four times after its first assignment
}

TEST(Arena, BlocksLeftLiveAreReportedNewestFirst) {
  Arena arena;
  void* forgotten = arena.alloc("TST", 12);
  ASSERT_NE(forgotten, nullptr);
  tracked_free(arena.alloc("SYM", 40));
  EXPECT_EQ(arena.live_bytes(), 12);
  EXPECT_EQ(render_diagnostic(leak_warning(arena)), "warning: memory leak of 12 bytes\n"
                                                    "  TST 12\n");
  arena.alloc("NOD", 8);
  EXPECT_EQ(arena.live_blocks(), "NOD 8\nTST 12\n");
  arena.release_all();
  EXPECT_EQ(arena.live_bytes(), 0);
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

// Places compared as paths: Windows separates with "\\", which names the same file.
std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& places) {
  return std::vector<std::filesystem::path>(places.begin(), places.end());
}

// The installed kit's data folder, the build tree's include folder (one
// level higher for a Release or Debug folder), the configured data folder;
// a place is tried once; a kit configured with no data folder (a Windows
// kit) has only the first two.
TEST(IncludePath, KitDataFolderThenBuildTreeThenConfiguredFolder) {
  using Places = std::vector<std::string>;
  // Joined as the platform joins, so that it is the same place as the kit
  // data folder of a program in /usr/local/bin.
  const std::string configured = path_join(path_join("/usr/local", "share"), "zorvbasic");
  const std::string last = configured + "/include/lib.bas";
  const std::pair<const char*, Places> cases[] = {
      {"/opt/kit/bin/zorvbasic",
       {"/opt/kit/share/zorvbasic/include/lib.bas", "/opt/kit/include/lib.bas", last}},
      {"/opt/kit/src/Release/zorvbasic",
       {"/opt/kit/src/share/zorvbasic/include/lib.bas", "/opt/kit/include/lib.bas", last}},
      {"/opt/kit/src/Debug/zorvbasic",
       {"/opt/kit/src/share/zorvbasic/include/lib.bas", "/opt/kit/include/lib.bas", last}},
      {"/opt/kit/src/release/zorvbasic",
       {"/opt/kit/src/share/zorvbasic/include/lib.bas", "/opt/kit/src/include/lib.bas", last}},
      {"/zorvbasic", {"/share/zorvbasic/include/lib.bas", "/include/lib.bas", last}},
      {"/usr/local/bin/zorvbasic", {last, "/usr/local/include/lib.bas"}},
      {"", {last}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(as_paths(include_places_in_kit(c.first, configured, "lib.bas")), as_paths(c.second)) << c.first;
  EXPECT_EQ(as_paths(include_places_in_kit("/opt/kit/bin/zorvbasic", "", "lib.bas")),
            as_paths({"/opt/kit/share/zorvbasic/include/lib.bas", "/opt/kit/include/lib.bas"}));
}

TEST(IncludePath, UsesTheRunningProgramsOwnPath) {
  // This test program lives in <build>/compiler/tests.
  std::filesystem::path kit = std::filesystem::canonical(CORE_TEST_BINARY_DIR).parent_path();
  std::vector<std::string> places = include_places_for("x.bas");
  ASSERT_GE(places.size(), 2u);
  // Compared as paths: Windows separates with "\\", which names the same file.
  EXPECT_EQ(std::filesystem::path(places[0]), kit / "share" / "zorvbasic" / "include" / "x.bas");
  EXPECT_EQ(std::filesystem::path(places[1]), kit / "include" / "x.bas");
}

}  // namespace
