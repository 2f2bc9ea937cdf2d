// File and folder names outside every ANSI code page (Cyrillic, CJK) through
// the Windows programs under wine, against the Linux programs on the same
// names: sources, INCLUDE names in the source's UTF-8 text, images, line
// maps, listings, pictures and palettes, and the reports that name them.
#include <gtest/gtest.h>

#include <filesystem>

#include "process.h"
#include "wine_prefix.h"

using testsupport::file_exists;
using testsupport::lf_lines;
using testsupport::ProcessResult;
using testsupport::read_file;
using testsupport::run_process;
using testsupport::RunOptions;
using testsupport::TempDir;
using winetest::WinePrefix;
using winetest::windows_path;
using winetest::windows_program;

namespace {

struct Names {
  std::string folder;   // with a blank, as user folders often have
  std::string source;   // the program, without ".bas"
  std::string library;  // the file it includes, without ".bas"
  std::string picture;  // without ".bmp"
  std::string palette;  // without ".bmp"
};

// A missing palette's places are each build's own folders: the list is cut
// off after "no such file in".
std::string without_places(std::string text) {
  const std::string marker = "no such file in ";
  size_t at = text.find(marker);
  if (at != std::string::npos) text.erase(at + marker.size(), text.find('\n', at) - at - marker.size());
  return text;
}

// The places a missing INCLUDE was looked for hold each build's own folders.
std::string without_looked_in(const std::string& text) {
  std::string kept;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(from, 12, "  looked in:") != 0) kept += text.substr(from, end - from);
    from = end;
  }
  return kept;
}

void PrintTo(const Names& names, std::ostream* out) { *out << names.folder; }

class WineNames : public testing::TestWithParam<Names> {};

std::string source_text(const Names& names) {
  return "OPTION target = \"kvx\"\nINCLUDE \"" + names.library + ".bas\"\nPRINT TWICE(21)\nPRINT \"" +
         names.source + "\"\n";
}

const char* const LIBRARY_TEXT = "DEF TWICE(n)\n  TWICE = 2 * n\nEND DEF\n";

// One folder for each build, the same names in both.
void write_sources(const TempDir& dir, const Names& names) {
  std::filesystem::create_directory(dir.file(names.folder));
  dir.write(names.folder + "/" + names.source + ".bas", source_text(names));
  dir.write(names.folder + "/" + names.library + ".bas", LIBRARY_TEXT);
}

TEST_P(WineNames, CompilerTakesThemAsLinuxDoes) {
  const Names& names = GetParam();
  WinePrefix wine;
  TempDir linux_dir, windows_dir;
  write_sources(linux_dir, names);
  write_sources(windows_dir, names);
  // Named by its full path, from the folder the INCLUDE is found in.
  const std::string relative = names.folder + "/" + names.source;
  ProcessResult on_linux = run_process({ZORVBASIC, "-b", "ka", "-c", "-d", linux_dir.file(relative + ".bas")},
                                       RunOptions{"", linux_dir.file(names.folder), {}, 60000});
  ProcessResult on_windows =
      wine.run({windows_program("cli/zorvbasic.exe"), "-b", "ka", "-c", "-d", windows_path(windows_dir.file(relative + ".bas"))},
               RunOptions{"", windows_dir.file(names.folder), {}, 60000});
  ASSERT_EQ(on_linux.exit_status, 0) << on_linux.out << on_linux.err;
  EXPECT_EQ(on_windows.exit_status, 0) << on_windows.out << on_windows.err;
  EXPECT_EQ(lf_lines(on_windows.out), on_linux.out);
  EXPECT_EQ(lf_lines(on_windows.err), on_linux.err);
  ASSERT_TRUE(file_exists(windows_dir.file(relative + ".bai")));
  EXPECT_EQ(read_file(windows_dir.file(relative + ".bai")), read_file(linux_dir.file(relative + ".bai")));
  EXPECT_EQ(read_file(windows_dir.file(relative + ".map")), read_file(linux_dir.file(relative + ".map")));
  // The listing shows the source's name, and so do the reports below.
  EXPECT_NE(on_windows.out.find("TWICE"), std::string::npos) << on_windows.out;

  // A missing file and a missing INCLUDE are reported by their names.
  for (TempDir* dir : {&linux_dir, &windows_dir})
    dir->write(names.folder + "/" + names.library + "2.bas", "INCLUDE \"" + names.library + "3.bas\"\n");
  for (const std::string& missing : {names.source + "1.bas", names.library + "2.bas"}) {
    SCOPED_TRACE(missing);
    ProcessResult linux_report =
        run_process({ZORVBASIC, "-b", "ka", "-c", missing}, RunOptions{"", linux_dir.file(names.folder), {}, 60000});
    ProcessResult windows_report = wine.run({windows_program("cli/zorvbasic.exe"), "-b", "ka", "-c", missing},
                                            RunOptions{"", windows_dir.file(names.folder), {}, 60000});
    EXPECT_NE(linux_report.exit_status, 0);
    EXPECT_EQ(windows_report.exit_status, linux_report.exit_status);
    EXPECT_EQ(without_looked_in(lf_lines(windows_report.out)), without_looked_in(linux_report.out));
    EXPECT_EQ(lf_lines(windows_report.err), linux_report.err);
    EXPECT_NE((linux_report.out + linux_report.err).find(missing.substr(0, 3)), std::string::npos);
  }
}

TEST_P(WineNames, TiledropReadsPictureAndPaletteAsLinuxDoes) {
  const Names& names = GetParam();
  WinePrefix wine;
  TempDir dir;
  std::filesystem::create_directory(dir.file(names.folder));
  const std::string folder = dir.file(names.folder);
  ASSERT_EQ(run_process({CONVERT, "-size", "16x8", "gradient:red-blue", "-type", "truecolor",
                         "BMP3:" + folder + "/" + names.picture + ".bmp"}).exit_status, 0);
  const std::string palette_name = "kvx_default_NTSC_palette_192x1.bmp";
  dir.write(names.folder + "/" + names.palette + ".bmp",
            read_file(std::filesystem::path(TILEDROP).parent_path() / palette_name));
  const std::string picture = names.picture + ".bmp";
  // The picture by its full path, the palette by its name in the working folder.
  const std::vector<std::vector<std::string>> runs = {
      {"@picture", "-W8", "-H8", "-C2", "-P" + names.palette + ".bmp"},
      {"@picture", "-W4", "-H4", "-VGA", "-V", "-P./" + names.palette + ".bmp"},
      {"@picture", "-P" + names.palette + "-none.bmp"},
      {names.picture + "-none.bmp"},
  };
  const RunOptions in_folder{"", folder, {}, 60000};
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments.back() : ""));
    std::vector<std::string> linux_argv = {TILEDROP}, windows_argv = {windows_program("tools/tiledrop/tiledrop.exe")};
    for (const std::string& argument : arguments) {
      linux_argv.push_back(argument == "@picture" ? folder + "/" + picture : argument);
      windows_argv.push_back(argument == "@picture" ? windows_path(folder + "/" + picture) : argument);
    }
    ProcessResult on_linux = run_process(linux_argv, in_folder);
    ProcessResult on_windows = wine.run(windows_argv, in_folder);
    EXPECT_EQ(on_windows.exit_status, on_linux.exit_status);
    // The tile text names the picture as it was given.
    std::string linux_out = on_linux.out;
    const std::string linux_picture = folder + "/" + picture;
    for (size_t at = linux_out.find(linux_picture); at != std::string::npos; at = linux_out.find(linux_picture, at))
      linux_out.replace(at, linux_picture.size(), windows_path(linux_picture));
    EXPECT_EQ(lf_lines(on_windows.out), linux_out);
    EXPECT_EQ(without_places(lf_lines(on_windows.err)), without_places(on_linux.err));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WineNames,
    testing::Values(Names{"\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3 \xd0\xb4\xd0\xb8\xd1\x80",              // прог дир
                          "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",                       // привет
                          "\xd0\xb1\xd0\xb8\xd0\xb1\xd0\xbb",                                       // библ
                          "\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb8\xd0\xbd\xd0\xba\xd0\xb0",       // картинка
                          "\xd0\xbf\xd0\xb0\xd0\xbb\xd0\xb8\xd1\x82\xd1\x80\xd0\xb0"},              // палитра
                    Names{"\xe6\xbc\xa2\xe5\xad\x97 \xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80",  // 漢字 フォルダ
                          "\xe8\xa1\xa8\xe7\xa4\xba",                                               // 表示
                          "\xe5\x9b\xb3\xe6\x9b\xb8",                                               // 図書
                          "\xe7\xb5\xb5",                                                           // 絵
                          "\xe8\x89\xb2"}));                                                        // 色

}  // namespace
