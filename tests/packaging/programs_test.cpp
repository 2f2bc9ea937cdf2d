// What a user asks a program first: its version and its help, and its
// manual page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "version.h"

namespace {

using testsupport::ProcessResult;
using testsupport::RunOptions;
using testsupport::run_process;

struct Program {
  std::string name;
  std::string path;
  std::string help_start;            // how the --help text begins
  std::vector<std::string> options;  // each named in the manual page
};

// Both tests below walk this list, so a program added here gets its version, help and manual
// checked. The options are kept by hand and must be spelled as the manual prints them.
std::vector<Program> programs() {
  std::vector<Program> list = {
      {"zorvbasic", ZORVBASIC, "usage: zorvbasic\n",
       {"-b", "-c", "-d", "-l", "-p", "-t", "--help", "--version"}},
      {"vboard", VBOARD, "usage: vboard -b za|zp|ka|kp",
       {"-b", "--link", "--flash", "--trace", "--pace", "--fault", "--screen", "--window", "--seed", "--run",
        "--help", "--version"}},
      {"tiledrop", TILEDROP, "\nUsage TILEDROP.exe inputfile",
       {"-B", "-D", "-VGA", "-A", "-TW", "-TH", "-W", "-H", "-C", "-ST", "-XY", "-FX", "-FY", "-I",
        "-V", "-P", "--help", "--version"}},
      {"kickport", KICKPORT, "usage: kickport <port>\n", {"--help", "--version"}},
      {"zorvbasic-lsp", ZORVBASIC_LSP, "usage: zorvbasic-lsp [--stdio]\n", {"--stdio", "--help", "--version"}},
  };
#ifdef ZORVBASICW
  // The window program is listed only when the build defines its path.
  list.push_back({"zorvbasicw", ZORVBASICW, "usage: zorvbasicw\n", {"--help", "--version"}});
#endif
  return list;
}

TEST(Programs, AnswerVersionAndHelpOnStandardOutput) {
  RunOptions no_display;
  // The window program answers before it needs a display.
  no_display.env = {"DISPLAY="};
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    // The version line must match to the last character and standard error must stay empty, so
    // that scripts can read the output.
    ProcessResult version = run_process({program.path, "--version"}, no_display);
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, program.name + " " + ZORV_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    ProcessResult help = run_process({program.path, "--help"}, no_display);
    EXPECT_EQ(help.exit_status, 0);
    // Only the beginning is compared, which leaves the rest of the help free to change; tiledrop's
    // begins with an empty line.
    EXPECT_EQ(help.out.rfind(program.help_start, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

TEST(Manuals, RenderWithoutWarningsAndNameEveryOption) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    std::string page = std::string(MANUAL_DIR) + "/" + program.name + ".1";
    // -ww: every warning groff knows; -P-cbou: plain text without overstriking.
    ProcessResult text = run_process({GROFF, "-ww", "-man", "-Tutf8", "-P-cbou", page});
    EXPECT_EQ(text.exit_status, 0);
    // groff can warn and still exit with 0, so the empty error output is the real check for
    // warnings.
    EXPECT_EQ(text.err, "");
    // The man macros indent the text under a heading by seven columns, and the name must come
    // first there.
    EXPECT_NE(text.out.find("NAME\n       " + program.name + " "), std::string::npos) << text.out;
    // Every page names the kit and its version, whichever program it describes.
    EXPECT_NE(text.out.find(std::string("zorvbasic ") + ZORV_VERSION), std::string::npos) << text.out;
    for (const std::string& option : program.options) {
      // The character before the option matters: without it "-l" would be found inside
      // "zorvbasic-lsp". A space, a bracket or a bar covers running text and the synopsis.
      bool named = text.out.find(" " + option) != std::string::npos ||
                   text.out.find("[" + option) != std::string::npos ||
                   text.out.find("|" + option) != std::string::npos;
      EXPECT_TRUE(named) << option;
    }
  }
}

}  // namespace
