// Editor support and shell completion, tried in the real programs: vim reads
// the compiler's reports into its quickfix list and colours the language,
// the TextMate grammar's patterns match under an Oniguruma engine (jq's), and
// bash completes the kit's command lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "process.h"

namespace {

using testsupport::ProcessResult;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::run_process;

// PATH with the built zorvbasic first, as an installed kit would be found.
std::string path_with_zorvbasic() {
  // ZORVBASIC is the program's path; cutting it at the last slash leaves its folder.
  std::string program = ZORVBASIC;
  const char* path = getenv("PATH");
  // A whole NAME=value entry, as RunOptions::env takes it. The rest of PATH is kept so that the
  // programs under test still find the system's tools.
  return "PATH=" + program.substr(0, program.rfind('/')) + ":" + (path ? path : "/usr/bin:/bin");
}

// Runs vim in Ex mode on `file` in `dir` with the kit's vim files first in
// 'runtimepath'; `commands` leave their findings in out.txt, which is returned.
std::string run_vim(const TempDir& dir, const std::string& file, const std::vector<std::string>& commands) {
  // NONE for -u and -i keeps the user's vimrc and viminfo out, and -es runs Vim silently without a
  // screen. --cmd is carried out before the -c commands, so the kit's folder is in 'runtimepath'
  // when file type detection and syntax are switched on; both must be on before the edit, which
  // triggers them.
  std::vector<std::string> argv = {VIM, "-u", "NONE", "-i", "NONE", "-N", "-es", "--cmd",
                                   std::string("set rtp^=") + SOURCE_DIR + "/editors/vim",
                                   "-c", "filetype on", "-c", "syntax on", "-c", "edit " + file};
  // The commands run in order once the file is loaded. Vim accepts at most ten -c arguments and
  // four are taken here, which leaves six for the caller.
  for (const std::string& command : commands) {
    argv.push_back("-c");
    argv.push_back(command);
  }
  // Must come last: it ends Vim even if a buffer has unsaved changes.
  argv.push_back("-c");
  argv.push_back("qa!");
  RunOptions options;
  // Both `file` and the out.txt that the commands write are relative to this folder.
  options.working_dir = dir.path();
  options.env = {path_with_zorvbasic()};
  ProcessResult result = run_process(argv, options);
  // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded and
  // the caller still compares what was found.
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // A run that wrote no out.txt gives the same empty string as one with no findings.
  return testsupport::file_exists(dir.file("out.txt")) ? testsupport::read_file(dir.file("out.txt")) : "";
}

struct ReportCase {
  const char* what;
  std::string source;        // prog.bas
  std::string library;       // lib.bas, for INCLUDE
  // `valid` is 1 when Vim recognised a location in the entry; `type` is e for an error and n for a
  // note.
  std::string quickfix;      // file|line|column|valid|type|text, one line an entry
};

TEST(Vim, MakeReadsTheReportIntoTheQuickfixList) {
  const std::string target = "OPTION target = \"kvx\"\n";
  // 127 characters fit the line buffer without the line feed: no empty line
  // follows the source line in the report.
  const std::string long_line = "x = 1" + std::string(121, ' ') + "2" + "3\n";
  // Columns count from 1: in "x = 1 2" the stray 2 is the seventh character. In the long line "x =
  // 1" and 121 spaces make 126 characters, so the 2 stands at column 127 and the 3 after it is the
  // 128th. An error at the end of a line points one past it: "  y = (2 +" has ten characters and
  // reports 11.
  const std::vector<ReportCase> cases = {
      {"error in the program", target + "x = 1 2\n", "",
       "prog.bas|2|7|1|e|Expecting '<EOL>', found '<NUMBER>'\n"},
      {"error in an included file", target + "INCLUDE \"lib.bas\"\n", "DEF F(a)\n  F = a b\nEND DEF\n",
       "lib.bas|2|9|1|e|Expecting '<EOL>', found '<IDENTIFIER>'\n"},
      {"error at the end of a line", target + "  y = (2 +\n", "",
       "prog.bas|2|11|1|e|Expecting a primary expression\n"},
      {"error in a line that filled the buffer", target + long_line, "",
       "prog.bas|2|127|1|e|Expecting '<EOL>', found '<NUMBER>'\n"},
      // A tab is one character: the column lands on the character itself.
      {"error in a tab-indented line", target + "\tx = = 1\n", "",
       "prog.bas|2|6|1|e|Expecting a primary expression\n"},
      {"error whose cause is elsewhere", target + "GOTO nowhere\n", "",
       "prog.bas|2|1|1|e|undefined label: nowhere\n"
       "prog.bas|2|1|1|n|the first GOTO nowhere is in file 'prog.bas', line 2\n"},
      {"error with a note at another line", target + "FOR i = 1 TO 2\nNEXT j\n", "",
       "prog.bas|3|6|1|e|NEXT variable does not match its FOR\n"
       "prog.bas|2|1|1|n|the FOR i is in file 'prog.bas', line 2\n"},
      {"good compile", target + "PRINT 1\n", "", ""},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no lib.bas or out.txt of an earlier one can be picked up.
    TempDir dir;
    dir.write("prog.bas", c.source);
    if (!c.library.empty()) dir.write("lib.bas", c.library);
    // The compiler command has to come before make, as it selects the kit's compiler plugin that
    // make then works with. Each quickfix entry becomes one line of out.txt, with its buffer
    // number turned back into a file name.
    std::string quickfix = run_vim(
        dir, "prog.bas",
        {"compiler zorvbasic", "silent make",
         "call writefile(map(getqflist(), {_, e -> printf('%s|%d|%d|%d|%s|%s', bufname(e.bufnr), "
         "e.lnum, e.col, e.valid, e.type, e.text)}), 'out.txt')"});
    // The whole list is compared, so a report line wrongly taken for an entry of its own fails
    // too.
    EXPECT_EQ(quickfix, c.quickfix);
  }
}

TEST(Vim, SyntaxColoursThePartsOfTheLanguage) {
  TempDir dir;
  dir.write("prog.bas",
            "OPTION target = \"kvx\"\n"
            "again:\n"
            "  PRINT \"hi\\n\"; 0x1F; 0b101; 1_000; 'A'\n"
            "  IF x THEN GOTO again // back\n"
            "/* a note\n"
            "   across lines */\n"
            "name$ = LEFT$(\"abc\", 2)\n"
            "REM done\n");
  // Each place is line:column in the program above. 4:18 is the target of the GOTO and has no
  // group, unlike the same word defined as a label at 2:1. 6:4 lies on the second line of a block
  // comment, so the colouring must carry across lines.
  const std::vector<std::pair<std::string, std::string>> places = {
      {"1:1", "zorvbasicStatement"}, {"1:17", "zorvbasicString"},   {"2:1", "zorvbasicLabel"},
      {"3:3", "zorvbasicStatement"}, {"3:12", "zorvbasicSpecial"},  {"3:17", "zorvbasicNumber"},
      {"3:23", "zorvbasicNumber"},   {"3:30", "zorvbasicNumber"},   {"3:37", "zorvbasicCharacter"},
      {"4:3", "zorvbasicConditional"}, {"4:13", "zorvbasicStatement"}, {"4:18", ""},
      {"4:24", "zorvbasicComment"},  {"6:4", "zorvbasicComment"},  {"7:9", "zorvbasicFunction"},
      {"8:1", "zorvbasicComment"},
  };
  // `positions` grows into the items of a Vim list, '1:1', '1:17' and so on, while `expected` gets
  // the matching answer lines after the file type.
  std::string expected = "zorvbasic\n", positions;
  for (const auto& [place, group] : places) {
    positions += (positions.empty() ? "'" : ", '") + place + "'";
    // A place without a group gives an empty name, so its line ends in the space: "4:18 ".
    expected += place + " " + group + "\n";
  }
  // The loop is joined with bars into a single -c command. The file type goes into the result
  // first, so a failed detection shows apart from wrong colours.
  std::string found = run_vim(
      dir, "prog.bas",
      {"let r = [&filetype]",
       "for p in [" + positions + "] | let [l, c] = split(p, ':') | "
       "call add(r, p . ' ' . synIDattr(synID(l, c, 1), 'name')) | endfor",
       "call writefile(r, 'out.txt')"});
  EXPECT_EQ(found, expected);
}

TEST(Vim, OnlyProgramsThatNameTheirTargetAreTakenForTheKitsBasic) {
  TempDir dir;
  // The OPTION line is second and in mixed case, so detection has to look past the first line and
  // ignore case.
  dir.write("kit.bas", "REM a kit program\noption TARGET = \"zorvandel\"\n");
  dir.write("other.bas", "10 PRINT \"HELLO\"\n20 GOTO 10\n");
  EXPECT_EQ(run_vim(dir, "kit.bas", {"call writefile([&filetype], 'out.txt')"}), "zorvbasic\n");
  // Whatever type Vim gives a plain BASIC file is accepted, as long as it is not the kit's.
  EXPECT_NE(run_vim(dir, "other.bas", {"call writefile([&filetype], 'out.txt')"}), "zorvbasic\n");
}

TEST(TextMate, GrammarPatternsMatchTheLanguage) {
  const std::string grammar = std::string(SOURCE_DIR) + "/editors/textmate/zorvbasic.tmLanguage.json";
  // Every matched text of the pattern that gives the scope (directly or to
  // its first capture), applied to the whole line.
  const std::string program =
      "[.. | objects | select(has(\"match\")) | {scope: (.name // .captures[\"1\"].name), regex: .match}]"
      " | map(select(.scope == $scope)) | .[0].regex as $r | [$text | match($r; \"g\") | .string]";
  // `matches` is the compact JSON array jq prints, so a backslash in the text appears doubled
  // there. An empty array marks a near miss: ELSEWHERE and ENDING begin with keywords but are not
  // keywords, and `len` without a parenthesis is no function call.
  const struct {
    const char* scope;
    const char* text;
    const char* matches;
  } cases[] = {
      {"keyword.control.zorvbasic", "  If x THEN goto again", "[\"If\",\"THEN\",\"goto\"]"},
      {"keyword.control.zorvbasic", "ELSEWHERE = ENDING", "[]"},
      {"keyword.other.zorvbasic", "DIM a AS BYTE", "[\"DIM\",\"AS\"]"},
      {"storage.type.zorvbasic", "DIM a AS BYTE", "[\"BYTE\"]"},
      {"comment.line.rem.zorvbasic", "x = 1 REM a note", "[\"REM a note\"]"},
      {"comment.line.rem.zorvbasic", "REMAINDER = 2", "[]"},
      {"comment.line.double-slash.zorvbasic", "x//y", "[\"//y\"]"},
      {"constant.numeric.decimal.zorvbasic", "1_000 + x2 - 7", "[\"1_000\",\"7\"]"},
      {"constant.numeric.hex.zorvbasic", "0x1F, 0X_ff", "[\"0x1F\",\"0X_ff\"]"},
      {"constant.numeric.binary.zorvbasic", "0b101", "[\"0b101\"]"},
      {"constant.character.zorvbasic", "'A' + '\\n'", "[\"'A'\",\"'\\\\n'\"]"},
      {"entity.name.label.zorvbasic", "again:", "[\"again:\"]"},
      {"entity.name.label.zorvbasic", "  x = a", "[]"},
      {"support.function.builtin.zorvbasic", "LEFT$(a$, 2) + LEN (s$) + len", "[\"LEFT$\",\"LEN\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scope) + ": " + c.text);
    // --arg hands the scope and text over as jq string variables, so their quotes and backslashes
    // need no escaping. Only the first pattern found for a scope is tried, on its own, without the
    // grammar's other rules competing for the text.
    ProcessResult result =
        run_process({JQ, "-c", "--arg", "scope", c.scope, "--arg", "text", c.text, program, grammar});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(c.matches) + "\n");
  }
}

// Loads bash-completion and the kit's completions, then completes the words
// given as arguments (the last one is the word under the cursor).
const char* const COMPLETE_SCRIPT = R"(
source "$BASH_COMPLETION_SCRIPT"
for name in zorvbasic vboard tiledrop; do source "$COMPLETIONS/$name"; done
complete -p zorvbasic vboard tiledrop
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
# As readline gives it: an "=" is a word of its own in COMP_WORDS, joined to its neighbours in the line.
COMP_LINE=${COMP_LINE// = /=}
COMP_POINT=${#COMP_LINE}
spec=$(complete -p "$1")
function=${spec#*-F }
"${function%% *}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
)";

// Each case's words become the script's arguments. For zorvbasic, --diagnostics-format, = and g,
// COMP_CWORD is 3, COMP_LINE becomes "zorvbasic --diagnostics-format=g", and the completion
// function is called with the command, "g" and the preceding word "=".
TEST(Completion, BashCompletesOptionsBoardsFilesAndPorts) {
  TempDir dir;
  // One file for each extension that matters, plus c.txt, which no case may offer. B.BAI is in
  // capitals to show that extensions match in either case.
  for (const char* name : {"a.bas", "B.BAI", "c.txt", "p.png", "q.bmp", "board"}) dir.write(name, "");
  std::filesystem::create_directory(dir.file("sub"));
  dir.write("complete.sh", COMPLETE_SCRIPT);
  // The ports offered are the ones zorvbasic -l lists on this machine.
  std::string ports;
  ProcessResult list = run_process({ZORVBASIC, "-l"});
  for (size_t start = 0; start < list.out.size();) {
    size_t end = list.out.find('\n', start);
    std::string line = list.out.substr(start, end - start);
    // Keeps the part before " -> ", or the whole line if it has no arrow.
    ports += line.substr(0, line.find(" -> ")) + "\n";
    start = end + 1;
  }
  // Replies are in the C locale's order, so capitals precede small letters and "--" options
  // precede "-b". With no port to offer, printf still writes one empty line, hence "\n".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"zorvbasic", "-b", ""}, "ka\nkp\nza\nzp\n"},
      {{"zorvbasic", "-"}, "--diagnostics-format=\n--help\n--version\n-b\n-c\n-d\n-l\n-p\n-t\n"},
      {{"zorvbasic", "--diagnostics-format", "=", "g"}, "gcc\n"},
      {{"zorvbasic", "--diagnostics-format", "=", ""}, "gcc\njson\ntext\n"},
      {{"zorvbasic", "-b", "za", ""}, "B.BAI\na.bas\nsub\n"},
      {{"zorvbasic", "-p", ""}, ports.empty() ? "\n" : ports},
      {{"zorvbasic", "-p", "./bo"}, "./board\n"},
      {{"vboard", "--seed", ""}, "random\n"},
      {{"vboard", "--fault", ""}, "hang-up\nno-answer\nwrong-answer\n"},
      {{"vboard", "--run", ""}, "B.BAI\nsub\n"},
      {{"vboard", "--p"}, "--pace\n--profile\n--profile-out\n"},
      {{"vboard", "--debug", ""}, "B.BAI\nsub\n"},
      {{"tiledrop", ""}, "p.png\nq.bmp\nsub\n"},
      {{"tiledrop", "q.bmp", "-P", ""}, "p.png\nq.bmp\nsub\n"},
      {{"tiledrop", "q.bmp", "-F"}, "-FX\n-FY\n"},
  };
  RunOptions options;
  options.working_dir = dir.path();
  // The script reads the last two variables to find what to source; PATH lets zorvbasic be found
  // by name.
  options.env = {path_with_zorvbasic(), std::string("BASH_COMPLETION_SCRIPT=") + BASH_COMPLETION_SCRIPT,
                 std::string("COMPLETIONS=") + SOURCE_DIR + "/completion"};
  // Printed by the script's complete -p ahead of the replies in every run, which also proves that
  // each command is registered with its own function.
  const std::string registered =
      "complete -F _zorvbasic zorvbasic\ncomplete -F _vboard vboard\ncomplete -F _tiledrop tiledrop\n";
  for (const auto& [words, replies] : cases) {
    SCOPED_TRACE(words[0] + " ... [" + words.back() + "]");
    // The two options keep the user's shell setup from adding completions. A new bash runs for
    // each case, so nothing carries over.
    std::vector<std::string> argv = {BASH, "--norc", "--noprofile", "complete.sh"};
    argv.insert(argv.end(), words.begin(), words.end());
    ProcessResult result = run_process(argv, options);
    EXPECT_EQ(result.exit_status, 0);
    // The script's exit status is that of its last command, sort, so an error earlier in it may
    // show only here.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, registered + replies);
  }
}

}  // namespace
