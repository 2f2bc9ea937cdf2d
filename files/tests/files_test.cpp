// The kit's file helpers on real files: all-or-none writes, whole reads and
// the places an installed kit keeps its data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "atomic_file.h"
#include "kit_data.h"
#include "process.h"
#include "whole_file.h"

namespace {

using testsupport::TempDir;

// The write-fault hook as a child would see it, set for one test.
class FaultSetting {
 public:
  explicit FaultSetting(const std::string& value) { set(value.c_str()); }
  ~FaultSetting() { set(nullptr); }

 private:
  static void set(const char* value) {
#ifdef _WIN32
    _putenv_s("ZORV_WRITE_FAULT", value ? value : "");
#else
    if (value) setenv("ZORV_WRITE_FAULT", value, 1);
    else unsetenv("ZORV_WRITE_FAULT");
#endif
  }
};

TEST(WriteAllOrNone, ReplacesEveryTargetAndLeavesNoTemporary) {
  TempDir dir;
  dir.write("prog.bai", "old image");
#ifndef _WIN32
  ASSERT_EQ(chmod(dir.file("prog.bai").c_str(), 0640), 0);
#endif
  // A name of 250 characters: the temporaries' names stay short whatever it is.
  const std::string long_name = std::string(246, 'n') + ".map";
  Status status = write_all_or_none({{dir.file("prog.bai"), "new image"},
                                     {dir.file(long_name), "new map"},
                                     {dir.file("prog.sym"), ""}});
  ASSERT_TRUE(status) << status.reason();
  EXPECT_EQ(testsupport::read_file(dir.file("prog.bai")), "new image");
  EXPECT_EQ(testsupport::read_file(dir.file(long_name)), "new map");
  EXPECT_EQ(testsupport::read_file(dir.file("prog.sym")), "");
  EXPECT_EQ(testsupport::names_in(dir.path()), (std::set<std::string>{"prog.bai", "prog.sym", long_name}));
#ifndef _WIN32
  struct stat status_of_image;
  ASSERT_EQ(stat(dir.file("prog.bai").c_str(), &status_of_image), 0);
  EXPECT_EQ(status_of_image.st_mode & 0777, 0640u);
#endif
}

struct FailureCase {
  const char* name;
  const char* fault;      // the write-fault hook's setting, "" for none
  const char* map_name;   // the second target, in the folder
  bool map_is_folder;
  OutputStage stage;
  const char* reason;     // after the failed target's path and ": "
};

// Test listings name the case, not the record's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WriteAllOrNoneFailures : public ::testing::TestWithParam<FailureCase> {};

// Whatever fails, the image that could be written stays the old one.
TEST_P(WriteAllOrNoneFailures, LeaveEveryOldFileAndNoTemporary) {
  const FailureCase& c = GetParam();
  TempDir dir;
  dir.write("prog.bai", "old image");
  if (c.map_is_folder) std::filesystem::create_directory(dir.file(c.map_name));
  else dir.write("prog.map", "old map");
  const std::set<std::string> before = testsupport::names_in(dir.path());
  FaultSetting fault(c.fault);
  OutputFailure failure;
  Status status =
      write_all_or_none({{dir.file("prog.bai"), "new image"}, {dir.file(c.map_name), "new map"}}, &failure);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.reason(), dir.file(c.map_name) + ": " + c.reason);
  EXPECT_EQ(failure.index, 1u);
  EXPECT_EQ(failure.stage, c.stage);
  EXPECT_EQ(testsupport::read_file(dir.file("prog.bai")), "old image");
  if (!c.map_is_folder) {
    EXPECT_EQ(testsupport::read_file(dir.file("prog.map")), "old map");
  }
  EXPECT_EQ(testsupport::names_in(dir.path()), before);
}

const FailureCase failure_cases[] = {
    {"DiskFullForTheMap", "nospace:.map", "prog.map", false, OutputStage::WRITE, "No space left on device"},
    {"FolderInTheMapsPlace", "", "prog.map", true, OutputStage::CREATE, "Is a directory"},
    {"MissingFolder", "", "none/prog.map", false, OutputStage::CREATE, "No such file or directory"},
    // The image has taken its name already and gets the old one back.
    {"MapCannotTakeItsName", "norename:.map", "prog.map", false, OutputStage::REPLACE,
     "Device or resource busy"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteAllOrNoneFailures, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A target that did not exist before is gone again.
TEST(WriteAllOrNone, RenameFailingHalfwayRemovesANewTarget) {
  TempDir dir;
  dir.write("prog.map", "old map");
  FaultSetting fault("norename:.map");
  ASSERT_FALSE(write_all_or_none({{dir.file("new.bai"), "image"}, {dir.file("prog.map"), "new map"}}));
  EXPECT_EQ(testsupport::names_in(dir.path()), std::set<std::string>{"prog.map"});
  EXPECT_EQ(testsupport::read_file(dir.file("prog.map")), "old map");
}

#ifndef _WIN32
// A device cannot be replaced and is written directly, after every
// temporary is complete: a full one leaves the regular target as it was.
TEST(WriteAllOrNone, DeviceWrittenDirectlyAfterTheTemporaries) {
  TempDir dir;
  dir.write("prog.map", "old map");
  ASSERT_EQ(symlink("/dev/full", dir.file("prog.bai").c_str()), 0);
  Status status = write_all_or_none({{dir.file("prog.map"), "new map"}, {dir.file("prog.bai"), "image"}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.reason(), dir.file("prog.bai") + ": No space left on device");
  EXPECT_EQ(testsupport::read_file(dir.file("prog.map")), "old map");
  EXPECT_EQ(testsupport::names_in(dir.path()), (std::set<std::string>{"prog.bai", "prog.map"}));
  EXPECT_TRUE(write_all_or_none({{"/dev/null", "anything"}}));
}
#endif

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

// A file below the mapping size is read, a larger one mapped: both give the
// file's bytes, line feeds, carriage returns and zero bytes as they are.
TEST(WholeFile, SmallAndLargeFilesComeBackByteForByte) {
  TempDir dir;
  const std::string small = std::string("PRINT 1\r\n\0tail", 15);
  std::string large;
  for (int i = 0; large.size() < (size_t{3} << 20); ++i) large += "REM line " + std::to_string(i) + "\n";
  large += std::string("\0end", 4);
  for (const std::string& bytes : {std::string(), small, large}) {
    dir.write("source", bytes);
    FileBytes file;
    bool read_failed = true;
    ASSERT_TRUE(file.read(dir.file("source"), &read_failed));
    EXPECT_FALSE(read_failed);
    EXPECT_TRUE(file.view() == bytes) << bytes.size() << " bytes";
    std::string whole;
    ASSERT_TRUE(read_whole_file(dir.file("source"), whole));
    EXPECT_TRUE(whole == bytes) << bytes.size() << " bytes";
  }
}

TEST(WholeFile, MissingFileAndFolderGiveTheReason) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  FileBytes file;
  bool read_failed = true;
  const Status missing = file.read(dir.file("none"), &read_failed);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(read_failed);
  EXPECT_EQ(missing.reason(), std::strerror(ENOENT));
  std::string bytes;
  const Status folder = read_whole_file(dir.file("folder"), bytes);
  EXPECT_FALSE(folder);
  EXPECT_EQ(folder.reason(), "not a regular file");
}

}  // namespace
