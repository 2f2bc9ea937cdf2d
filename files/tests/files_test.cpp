// The kit's file helpers on real files: whole-or-nothing writes and the
// places an installed kit keeps its data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "atomic_file.h"
#include "kit_data.h"
#include "process.h"

namespace {

using testsupport::TempDir;

void write_text(AtomicFile& file, const std::string& text) {
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream()), text.size());
}

// Windows keeps no such permissions; the replacing is the same there.
TEST(AtomicFile, CommitReplacesTheTargetAndKeepsItsPermissions) {
  TempDir dir;
  dir.write("image.bai", "old");
#ifndef _WIN32
  ASSERT_EQ(chmod(dir.file("image.bai").c_str(), 0640), 0);
#endif
  AtomicFile file;
  ASSERT_TRUE(file.open(dir.file("image.bai")));
  write_text(file, "new bytes");
  EXPECT_EQ(testsupport::read_file(dir.file("image.bai")), "old") << "replaced before the end";
  EXPECT_EQ(testsupport::names_in(dir.path()).size(), 2u);
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(testsupport::read_file(dir.file("image.bai")), "new bytes");
  EXPECT_EQ(testsupport::names_in(dir.path()), std::set<std::string>{"image.bai"});
#ifndef _WIN32
  struct stat status;
  ASSERT_EQ(stat(dir.file("image.bai").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
#endif
}

TEST(AtomicFile, DiscardAndDestructionLeaveTheOldFileAndNoTemporary) {
  TempDir dir;
  dir.write("kept.bai", "old");
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(dir.file("kept.bai")));
    write_text(file, "half");
    file.discard();
    EXPECT_FALSE(file.commit()) << "nothing left to commit";
    ASSERT_TRUE(file.open(dir.file("new.bai")));
    write_text(file, "never finished");
  }
  EXPECT_EQ(testsupport::names_in(dir.path()), std::set<std::string>{"kept.bai"});
  EXPECT_EQ(testsupport::read_file(dir.file("kept.bai")), "old");
}

TEST(AtomicFile, DirectoriesAreRefusedAndDevicesWrittenDirectly) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.bai"));
  AtomicFile file;
  EXPECT_FALSE(file.open(dir.file("folder.bai")));
  EXPECT_FALSE(file.open(dir.file("no/such/folder/x.bai")));
#ifndef _WIN32
  // /dev/full takes the open and fails the write, which commit reports
  // (Windows has no such device).
  ASSERT_EQ(symlink("/dev/full", dir.file("full.bai").c_str()), 0);
  ASSERT_TRUE(file.open(dir.file("full.bai")));
  write_text(file, "x");
  EXPECT_FALSE(file.commit());
  std::set<std::string> names = testsupport::names_in(dir.path());
  EXPECT_EQ(names.size(), 2u) << "a temporary was left";
#endif
}

TEST(KitData, DataFolderIsShareBesideTheProgramsFolder) {
  // Compared as paths: Windows joins with "\\", which names the same file.
  using std::filesystem::path;
  EXPECT_EQ(path(kit_data_dir("/opt/kit/bin/zorvbasic")), path("/opt/kit/share/zorvbasic"));
  EXPECT_EQ(path(kit_data_dir("/zorvbasic")), path("/share/zorvbasic"));
  EXPECT_EQ(kit_data_dir(""), "");
#ifdef _WIN32
  // Either separator ends a folder's name there.
  EXPECT_EQ(kit_data_dir("C:\\kit/bin\\zorvbasic.exe"), "C:\\kit\\share\\zorvbasic");
  EXPECT_EQ(name_of("C:\\kit\\bin/tiledrop.exe"), "tiledrop.exe");
#endif
  EXPECT_EQ(directory_of("name"), "");
  EXPECT_EQ(name_of("/opt/kit/bin"), "bin");
  EXPECT_EQ(name_of("name"), "name");
  EXPECT_EQ(list_places({"a", "b/c"}), "a, b/c");
}

TEST(KitData, FirstRegularFileSkipsMissingOnesAndFolders) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  dir.write("file", "");
  EXPECT_EQ(first_regular_file({dir.file("none"), dir.file("folder"), dir.file("file")}),
            dir.file("file"));
  EXPECT_EQ(first_regular_file({dir.file("none"), "/dev/null"}), "");
}

}  // namespace
