// Runs the real zorvbasic program on source files in a temporary directory,
// the way a user compiles: "zorvbasic -b za -c [-d] name.bas" in the
// directory that holds the source.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "../../tests/support/process.h"

namespace front {

struct Compiled {
  testsupport::ProcessResult run;
  std::string image;  // the bytes of the .bai file, "" when none was written
};

// Compiles source_name in working_dir with the given zorvbasic program.
inline Compiled compile_at(const std::string& working_dir, const std::string& source_name,
                           bool listing, const std::string& program = ZORVBASIC_PATH) {
  std::vector<std::string> argv = {program, "-b", "za", "-c"};
  if (listing) argv.push_back("-d");
  argv.push_back(source_name);
  testsupport::RunOptions options;
  options.working_dir = working_dir;
  Compiled compiled;
  compiled.run = testsupport::run_process(argv, options);
  // Only a regular file is read back: a test may point the image at a device.
  std::string image_path =
      working_dir + "/" + source_name.substr(0, source_name.rfind('.')) + ".bai";
  struct stat status;
  if (stat(image_path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
    compiled.image = testsupport::read_file(image_path);
  return compiled;
}

inline Compiled compile_in(const testsupport::TempDir& dir, const std::string& source_name,
                           bool listing = false) {
  return compile_at(dir.path(), source_name, listing);
}

// Writes the source as prog.bas and compiles it.
inline Compiled compile_text(const testsupport::TempDir& dir, const std::string& source,
                             bool listing = false) {
  dir.write("prog.bas", source);
  return compile_in(dir, "prog.bas", listing);
}

// The listing lines from "from" (a line such as "main:") up to, not
// including, the line "until".
inline std::string listing_section(const std::string& out, const std::string& from,
                                   const std::string& until) {
  size_t start = out.find(from + "\n");
  if (start == std::string::npos) return "<no " + from + ">\n" + out;
  size_t end = out.find("\n" + until + "\n", start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

}  // namespace front
