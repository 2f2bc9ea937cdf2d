// What a user asks a program first: its version and its help, and its
// manual page.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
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

std::vector<Program> programs() {
  std::vector<Program> list = {
      {"zorvbasic", ZORVBASIC, "usage: zorvbasic -b za|zp|ka|kp [-c]",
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
    ProcessResult version = run_process({program.path, "--version"}, no_display);
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, program.name + " " + ZORV_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    ProcessResult help = run_process({program.path, "--help"}, no_display);
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind(program.help_start, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

// The options a help text describes: those that open a line of it, follow a
// "[" or a ", " (as in "-h, --help"); value letters written into the option
// ("-Wxx", "-STxx,yy") are not part of its name.
std::set<std::string> options_in_help(const std::string& help) {
  static const std::regex option(R"((?:^[ \t]*|\[[ \t]*|, +)(-{1,2}[A-Za-z][A-Za-z0-9-]*))",
                                 std::regex::multiline);
  static const std::regex value_letters("([A-Z])x+$");
  std::set<std::string> options;
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
    options.insert(std::regex_replace((*it)[1].str(), value_letters, "$1"));
  return options;
}

std::string manual_text(const Program& program) {
  std::string page = std::string(MANUAL_DIR) + "/" + program.name + ".1";
  return run_process({GROFF, "-ww", "-man", "-Tutf8", "-P-cbou", page}).out;
}

TEST(Manuals, NameEveryOptionTheHelpDescribes) {
  RunOptions no_display;
  no_display.env = {"DISPLAY="};
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    const std::string manual = manual_text(program);
    ASSERT_FALSE(manual.empty());
    for (const std::string& option : options_in_help(run_process({program.path, "--help"}, no_display).out))
      EXPECT_NE(manual.find(option), std::string::npos) << option << " is in --help, not in the manual page";
  }
}

// The first line of a text that is not empty (tiledrop's texts start with a line feed).
std::string first_line(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) return line;
  return "";
}

// One convention for all five programs: help on standard output with status
// 0; a mistake on standard error with status 1 and a line that says what is wrong.
TEST(Programs, AnswerHelpNoArgumentsAndBadInputAlike) {
  testsupport::TempDir dir;
  const std::string palette =
      (std::filesystem::path(TILEDROP).parent_path() / "kvx_default_NTSC_palette_192x1.bmp").string();
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    bool on_stdout;
    std::string first;
    int status;
  };
  std::vector<Case> cases = {
      {ZORVBASIC, {"-h"}, true, "usage: zorvbasic -b za|zp|ka|kp [-c] [-d] [-p <port> ...] [--all-ports] [-t]", 0},
      {ZORVBASIC, {"--help"}, true, "usage: zorvbasic -b za|zp|ka|kp [-c] [-d] [-p <port> ...] [--all-ports] [-t]", 0},
      {ZORVBASIC, {}, false, "error: please specify either board type:", 1},
      {ZORVBASIC, {"-b", "za", "-x"}, false, "usage: zorvbasic", 1},
      {ZORVBASIC, {"-b", "zx"}, false, "usage: zorvbasic", 1},
      {VBOARD, {"-h"}, true, "usage: vboard -b za|zp|ka|kp [--link PATH] [--flash FILE] [--trace FILE]", 0},
      {VBOARD, {"--help"}, true, "usage: vboard -b za|zp|ka|kp [--link PATH] [--flash FILE] [--trace FILE]", 0},
      {VBOARD, {}, false, "vboard: a board is needed: -b za|zp|ka|kp", 1},
      {VBOARD, {"--frobnicate"}, false, "vboard: unknown option --frobnicate", 1},
      {VBOARD, {"-b", "za", "--seed", "x"}, false, "vboard: bad seed x", 1},
      {TILEDROP, {"-h"}, true, "Usage TILEDROP.exe inputfile [flags] > outputfile", 0},
      {TILEDROP, {"--help"}, true, "Usage TILEDROP.exe inputfile [flags] > outputfile", 0},
      {TILEDROP, {}, false, "usage: tiledrop inputfile [flags] > outputfile", 1},
      // Unknown flags are passed over with a warning, so that older command lines still run.
      {TILEDROP, {palette, "-W1", "-H1", "--frobnicate"}, false, "Warning: unknown flag --frobnicate ignored", 0},
      {TILEDROP, {palette, "-XY3"}, false, "Parser error on -XY flag!", 1},
      {KICKPORT, {"-h"}, true, "usage: kickport <port>", 0},
      {KICKPORT, {"--help"}, true, "usage: kickport <port>", 0},
      {KICKPORT, {}, false, "usage: kickport <port>", 1},
      {KICKPORT, {"--frobnicate"}, false, "kickport: unknown option --frobnicate", 1},
      {KICKPORT, {dir.file("no-port")}, false, "can't open " + dir.file("no-port"), 1},
  };
#ifdef ZORVBASICW
  const std::vector<Case> window_cases = {
      {ZORVBASICW, {"-h"}, true, "usage: zorvbasicw", 0},
      {ZORVBASICW, {"--help"}, true, "usage: zorvbasicw", 0},
      {ZORVBASICW, {}, false, "zorvbasicw: the window needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set", 1},
      {ZORVBASICW, {"--frobnicate"}, false, "zorvbasicw: unknown option --frobnicate", 1},
      {ZORVBASICW, {"pong.bas"}, false, "zorvbasicw: takes no file name: pong.bas", 1},
  };
  cases.insert(cases.end(), window_cases.begin(), window_cases.end());
#endif
  RunOptions no_display;
  no_display.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string described = std::filesystem::path(c.program).filename().string();
    for (const std::string& argument : c.arguments) described += " " + argument;
    SCOPED_TRACE(described);
    ProcessResult result = run_process(argv, no_display);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(first_line(c.on_stdout ? result.out : result.err), c.first) << result.out << result.err;
    if (c.on_stdout) {
      EXPECT_EQ(result.err, "");
    }
    if (c.status == 1) {
      EXPECT_EQ(result.out, "");
    }
  }
}

// The examples in zorvbasic's help, run as written in a folder that holds
// their files: each is a command line zorvbasic takes (no board is on the
// port here, so a download fails, which is no mistake on the command line).
TEST(Programs, ZorvbasicHelpExamplesRunAsWritten) {
  const std::string help = run_process({ZORVBASIC, "--help"}).out;
  testsupport::TempDir dir;
  dir.write("pong.bas", "OPTION target = \"zorvandel\"\nPRINT \"pong\"\n");
  dir.write("life.bas", "OPTION target = \"zorvandel\"\nPRINT \"life\"\n");
  RunOptions in_dir;
  in_dir.working_dir = dir.path();
  ASSERT_EQ(run_process({ZORVBASIC, "-b", "za", "-c", "life.bas"}, in_dir).exit_status, 0);
  std::istringstream lines(help);
  int examples = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "  zorvbasic ";
    if (line.rfind(prefix, 0) != 0) continue;
    examples++;
    SCOPED_TRACE(line);
    std::filesystem::remove(dir.file("pong.bai"));
    std::vector<std::string> argv = {ZORVBASIC};
    std::istringstream words(line.substr(prefix.size()));
    for (std::string word; words >> word;) argv.push_back(word);
    ProcessResult result = run_process(argv, in_dir);
    EXPECT_EQ(result.err.rfind("usage:", 0), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("error: please specify", 0), std::string::npos) << result.err;
    if (line.find("pong.bas") != std::string::npos) {
      EXPECT_TRUE(std::filesystem::exists(dir.file("pong.bai"))) << result.out << result.err;
    }
  }
  EXPECT_GE(examples, 2) << help;
}

TEST(Manuals, RenderWithoutWarningsAndNameEveryOption) {
  for (const Program& program : programs()) {
    SCOPED_TRACE(program.name);
    std::string page = std::string(MANUAL_DIR) + "/" + program.name + ".1";
    // -ww: every warning groff knows; -P-cbou: plain text without overstriking.
    ProcessResult text = run_process({GROFF, "-ww", "-man", "-Tutf8", "-P-cbou", page});
    EXPECT_EQ(text.exit_status, 0);
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("NAME\n       " + program.name + " "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(std::string("zorvbasic ") + ZORV_VERSION), std::string::npos) << text.out;
    for (const std::string& option : program.options) {
      bool named = text.out.find(" " + option) != std::string::npos ||
                   text.out.find("[" + option) != std::string::npos ||
                   text.out.find("|" + option) != std::string::npos;
      EXPECT_TRUE(named) << option;
    }
  }
}

}  // namespace
