// The mistakes a new user makes, each with its whole report through the real
// zorvbasic: the console's text on standard output and, with
// --diagnostics-format=gcc, gcc's form on standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/support/process.h"
#include "compiler.h"

namespace {

using testsupport::TempDir;

const std::string KVX = "OPTION target = \"kvx\"\n";
// The separator the compiler joins a folder and a name with.
#ifdef _WIN32
const std::string SEPARATOR = "\\";
#else
// Only paths that the compiler joins itself contain it. A source name given on the command line
// comes back as it was typed, so the same report holds "sub/prog.bas" and "sub" + SEPARATOR +
// "nothere.bas".
const std::string SEPARATOR = "/";
#endif

// One source with both forms of its report. The source is compiled once for each form and the two
// results are compared as exact text, so a changed message has to be changed in text and in gcc
// alike.
struct ReportCase {
  // It also ends the name of the generated test, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  std::string source;    // prog.bas, or sub/prog.bas when compiled from the folder above
  std::string text;      // standard output from the first "error: " on
  std::string gcc;       // standard error with --diagnostics-format=gcc
  // The default lets a row stop after its fourth value. A row sets it when the folder of the
  // source and the working directory have to differ.
  bool in_subfolder = false;
};

// Test listings name the case, not the record's bytes.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

// The text form's position lines: the file and line, the source line as read
// (a line that fits keeps its line feed, hence the empty line) and the caret.
std::string at(int line, const std::string& source_line, const std::string& caret,
               const std::string& file = "prog.bas") {
  // The source line and the caret get the same four blanks in front, so they stay aligned. The
  // caret argument brings its own padding, one character less than gcc's column: for "x = 70000"
  // four blanks and the caret stand for column 5.
  return "  file '" + file + "', line " + std::to_string(line) + "\n    " + source_line + "\n\n    " + caret + "\n";
}

// The kit's include folders of the zorvbasic under test, as the "looked in" note lists them.
std::string kit_places(const std::string& name) {
  // Two steps up from the resolved program file: /opt/kit/bin/zorvbasic gives /opt/kit.
  // canonical() follows symbolic links and throws when the program does not exist.
  std::filesystem::path kit = std::filesystem::canonical(ZORVBASIC_PATH).parent_path().parent_path();
  std::vector<std::filesystem::path> folders = {kit / "share/zorvbasic/include", kit / "include"};
  // The macro may be an empty string. Its first character is then the terminating zero, and no
  // third folder is expected.
  if (*INSTALLED_DATA_DIR) folders.push_back(std::filesystem::path(INSTALLED_DATA_DIR) / "include");
  std::string places;
  // Each place starts with a comma because the list is appended to the places already named, the
  // including file's folder and the working directory. The order of the folders is part of the
  // expected text. make_preferred() turns the slashes written above into the system's own
  // separator.
  for (std::filesystem::path& folder : folders) places += ", " + (folder / name).make_preferred().string();
  return places;
}

// "PRINT 1" is 7 characters and the blanks are 120, so the first "=" is character 128, just past
// the 127 that the report names. One blank more or less changes the expected column.
const std::string LONG_LINE = "PRINT 1" + std::string(120, ' ') + "= =\n";

// The table is built before main() runs. It uses KVX, SEPARATOR and LONG_LINE, which must
// therefore stay defined above it in this file, since objects of one file are initialized from top
// to bottom. kit_places() runs at that time too: if the program under test is absent, its
// exception ends the whole test program before the first test. In most rows the caret's padding
// and gcc's column describe the same place, so both have to move together.
const ReportCase report_cases[] = {
    // Refused instead of accepted.
    {"UnclosedComment", KVX + "PRINT 1\n/* the rest\nPRINT 2\n",
     "error: unterminated comment\n" + at(3, "/* the rest", "^"),
     "prog.bas:3:1: error: unterminated comment\n"},
    {"DecimalOutOfRange", KVX + "x = 70000\n", "error: number out of range\n" + at(2, "x = 70000", "    ^"),
     "prog.bas:2:5: error: number out of range\n"},
    {"HexOutOfRange", KVX + "x = 0x10000\n", "error: number out of range\n" + at(2, "x = 0x10000", "    ^"),
     "prog.bas:2:5: error: number out of range\n"},
    {"BinaryOutOfRange", KVX + "x = 0b1_0000_0000_0000_0000\n",
     "error: number out of range\n" + at(2, "x = 0b1_0000_0000_0000_0000", "    ^"),
     "prog.bas:2:5: error: number out of range\n"},
    {"NextNamesAnotherLoop", KVX + "FOR row = 1 TO 3\n  FOR col = 1 TO 3\n  NEXT row\nNEXT col\n",
     "error: NEXT variable does not match its FOR\n" + at(4, "  NEXT row", "       ^") +
         "  the FOR col is in file 'prog.bas', line 3\n",
     "prog.bas:4:8: error: NEXT variable does not match its FOR\n"
     "prog.bas:3:3: note: the FOR col is in file 'prog.bas', line 3\n"},
    {"StringTimesNumber", KVX + "PRINT a$ * 2\n",
     "error: types do not match\n" + at(2, "PRINT a$ * 2", "         ^") +
         "  the operator * takes numbers, not strings\n",
     "prog.bas:2:10: error: types do not match\n"
     "prog.bas:2:10: note: the operator * takes numbers, not strings\n"},
    {"StringOrNumber", KVX + "PRINT \"x\" OR 5\n",
     "error: types do not match\n" + at(2, "PRINT \"x\" OR 5", "          ^") +
         "  the operator OR takes numbers, not strings\n",
     "prog.bas:2:11: error: types do not match\n"
     "prog.bas:2:11: note: the operator OR takes numbers, not strings\n"},
    {"NotOfAString", KVX + "x = NOT a$\n",
     "error: types do not match\n" + at(2, "x = NOT a$", "    ^") +
         "  the operator NOT takes numbers, not strings\n",
     "prog.bas:2:5: error: types do not match\n"
     "prog.bas:2:5: note: the operator NOT takes numbers, not strings\n"},
    {"CaseOfAnotherKind", KVX + "SELECT a$\nCASE 1\nEND SELECT\n",
     "error: types do not match\n" + at(3, "CASE 1", "     ^"), "prog.bas:3:6: error: types do not match\n"},
    // Reports that say what is wrong.
    {"UnknownFunction", KVX + "x = SQRT(4)\n",
     "error: expecting an array\n" + at(2, "x = SQRT(4)", "        ^") + "  unknown function or array: SQRT\n",
     "prog.bas:2:9: error: expecting an array\n"
     "prog.bas:2:9: note: unknown function or array: SQRT\n"},
    {"MistypedFunction", KVX + "n = LENN(a$)\n",
     "error: expecting an array\n" + at(2, "n = LENN(a$)", "        ^") +
         "  unknown function or array: LENN\n  did you mean LEN?\n",
     "prog.bas:2:9: error: expecting an array\n"
     "prog.bas:2:9: note: unknown function or array: LENN\n"
     "prog.bas:2:9: note: did you mean LEN?\n"},
    {"MistypedArray", KVX + "DIM scores(10)\nx = scroes(1)\n",
     "error: expecting an array\n" + at(3, "x = scroes(1)", "          ^") +
         "  unknown function or array: scroes\n  did you mean scores?\n",
     "prog.bas:3:11: error: expecting an array\n"
     "prog.bas:3:11: note: unknown function or array: scroes\n"
     "prog.bas:3:11: note: did you mean scores?\n"},
    {"MistypedKeyword", KVX + "PRNIT \"hello\"\n",
     "error: Expecting ''='', found '<STRING>'\n" + at(2, "PRNIT \"hello\"", "      ^") +
         "  did you mean PRINT?\n",
     "prog.bas:2:7: error: Expecting ''='', found '<STRING>'\n"
     "prog.bas:2:7: note: did you mean PRINT?\n"},
    {"MistypedSubroutine", KVX + "CLAER 1\n",
     "error: Expecting ''='', found '<NUMBER>'\n" + at(2, "CLAER 1", "      ^") + "  did you mean CLEAR?\n",
     "prog.bas:2:7: error: Expecting ''='', found '<NUMBER>'\n"
     "prog.bas:2:7: note: did you mean CLEAR?\n"},
    {"EndIfAsOneWord", KVX + "IF 1 THEN\nENDIF\n",
     "error: Expecting ''='', found '<EOL>'\n" + at(3, "ENDIF", "     ^") + "  did you mean END IF?\n",
     "prog.bas:3:6: error: Expecting ''='', found '<EOL>'\n"
     "prog.bas:3:6: note: did you mean END IF?\n"},
    {"CallOfAMistypedSubroutine", KVX + "CALL CLAER(1)\n",
     "error: Attempt to call a non-subroutine\n" + at(2, "CALL CLAER(1)", "     ^") +
         "  unknown subroutine: CLAER\n  did you mean CLEAR?\n",
     "prog.bas:2:6: error: Attempt to call a non-subroutine\n"
     "prog.bas:2:6: note: unknown subroutine: CLAER\n"
     "prog.bas:2:6: note: did you mean CLEAR?\n"},
    {"MistypedType", KVX + "DIM n AS INTEGR\n",
     "error: unknown type: INTEGR\n" + at(2, "DIM n AS INTEGR", "         ^") + "  did you mean INTEGER?\n",
     "prog.bas:2:10: error: unknown type: INTEGR\n"
     "prog.bas:2:10: note: did you mean INTEGER?\n"},
    {"TooFewArguments", KVX + "x$ = LEFT$(\"abc\")\n",
     "error: too few arguments\n" + at(2, "x$ = LEFT$(\"abc\")", "                ^") +
         "  LEFT$ takes (STRING, INTEGER) and returns a STRING\n",
     "prog.bas:2:17: error: too few arguments\n"
     "prog.bas:2:17: note: LEFT$ takes (STRING, INTEGER) and returns a STRING\n"},
    {"WrongArgumentType", KVX + "n = LEN(5)\n",
     "error: wrong argument type\n" + at(2, "n = LEN(5)", "         ^") +
         "  LEN takes (STRING) and returns an INTEGER\n",
     "prog.bas:2:10: error: wrong argument type\n"
     "prog.bas:2:10: note: LEN takes (STRING) and returns an INTEGER\n"},
    {"UserRoutineArguments", KVX + "SUB show(n, s$)\nEND SUB\nCALL show(1)\n",
     "error: too few arguments\n" + at(4, "CALL show(1)", "           ^") +
         "  show takes (INTEGER, STRING)\n",
     "prog.bas:4:12: error: too few arguments\n"
     "prog.bas:4:12: note: show takes (INTEGER, STRING)\n"},
    {"FirstUndefinedLabel", KVX + "GOTO first\nGOTO second\n",
     "error: undefined label: first\n  the first GOTO first is in file 'prog.bas', line 2\n",
     "prog.bas:2:1: error: undefined label: first\n"
     "prog.bas:2:1: note: the first GOTO first is in file 'prog.bas', line 2\n"},
    {"MistypedLabel", KVX + "again:\nPRINT 1\nGOTO agian\n",
     "error: undefined label: agian\n  the first GOTO agian is in file 'prog.bas', line 4\n  did you mean again?\n",
     "prog.bas:4:1: error: undefined label: agian\n"
     "prog.bas:4:1: note: the first GOTO agian is in file 'prog.bas', line 4\n"
     "prog.bas:4:1: note: did you mean again?\n"},
    {"OpenBlockAtTheEnd", KVX + "DO\nPRINT 1\n",
     "error: DO without a matching LOOP\n  the DO is in file 'prog.bas', line 2\n",
     "prog.bas:2:1: error: DO without a matching LOOP\n"
     "prog.bas:2:1: note: the DO is in file 'prog.bas', line 2\n"},
    // The rest of a long line keeps its line number; the columns count from its start.
    {"RestOfALongLine", KVX + LONG_LINE,
     "error: unknown statement type\n  file 'prog.bas', line 2\n    = =\n\n    ^\n"
     "  (this part of line 2 lies past character 127)\n",
     "prog.bas:2:128: error: unknown statement type\n"
     "prog.bas:2:128: note: (this part of line 2 lies past character 127)\n"},
    {"LineAfterALongLine", KVX + "REM " + std::string(130, 'x') + "\nx = 1 2\n",
     "error: Expecting '<EOL>', found '<NUMBER>'\n" + at(3, "x = 1 2", "      ^"),
     "prog.bas:3:7: error: Expecting '<EOL>', found '<NUMBER>'\n"},
    // The caret line keeps the tabs before the column; gcc's column counts a tab as one character.
    {"TabIndentedLine", KVX + "IF 1 THEN\n\tx = = 1\nEND IF\n",
     "error: Expecting a primary expression\n" + at(3, "\tx = = 1", "\t    ^"),
     "prog.bas:3:6: error: Expecting a primary expression\n"},
    // INCLUDE looks beside the including file first.
    {"IncludeFoundNowhere", KVX + "INCLUDE \"nothere.bas\"\n",
     "error: include file not found: nothere.bas\n  looked in: sub" + SEPARATOR + "nothere.bas, nothere.bas" +
         kit_places("nothere.bas") + "\n" + at(2, "INCLUDE \"nothere.bas\"", std::string(21, ' ') + "^", "sub/prog.bas"),
     "sub/prog.bas:2:22: error: include file not found: nothere.bas\n"
     "sub/prog.bas:2:22: note: looked in: sub" + SEPARATOR + "nothere.bas, nothere.bas" + kit_places("nothere.bas") +
         "\n",
     true},
};

// Runs the program in the temporary directory and passes the source by its relative name, so the
// reports show "prog.bas" and not a path that differs from run to run. The source must have been
// written before the call.
testsupport::ProcessResult compile(const TempDir& dir, const ReportCase& c, bool gcc) {
  std::vector<std::string> argv = {ZORVBASIC_PATH, "-b", "ka", "-c"};
  if (gcc) argv.push_back("--diagnostics-format=gcc");
  argv.push_back(c.in_subfolder ? "sub/prog.bas" : "prog.bas");
  testsupport::RunOptions options;
  options.working_dir = dir.path();
  return testsupport::run_process(argv, options);
}

class FrontReports : public ::testing::TestWithParam<ReportCase> {};

// Compiles the same source twice, first for the console's text and then in gcc's form. Both runs
// have to fail with exit status 1.
TEST_P(FrontReports, SaysWhatIsWrongInTextAndInGccForm) {
  const ReportCase& c = GetParam();
  TempDir dir;
  if (c.in_subfolder) std::filesystem::create_directory(dir.file("sub"));
  dir.write(c.in_subfolder ? "sub/prog.bas" : "prog.bas", c.source);

  testsupport::ProcessResult text = compile(dir, c, false);
  EXPECT_EQ(text.exit_status, 1);
  // What the compiler prints before the first "error: " is not compared. From there on the text
  // must match to its very end, so an additional line after the report fails the case too. The
  // assertion comes first because substr() throws when it is given npos.
  size_t error = text.out.find("error: ");
  ASSERT_NE(error, std::string::npos) << text.out;
  EXPECT_EQ(text.out.substr(error), c.text);

  testsupport::ProcessResult gcc = compile(dir, c, true);
  EXPECT_EQ(gcc.exit_status, 1);
  // Nothing is cut off here: standard error must hold the report and no other text.
  EXPECT_EQ(gcc.err, c.gcc);
  // The search is for the bare word, without the colon, so a case fails if "error" turns up
  // anywhere on standard output.
  EXPECT_EQ(gcc.out.find("error"), std::string::npos) << "the reports leave standard output: " << gcc.out;
}

// The last argument replaces GoogleTest's running numbers by the case names, so one case can be
// picked with a filter, as in
// Mistakes/FrontReports.SaysWhatIsWrongInTextAndInGccForm/HexOutOfRange.
INSTANTIATE_TEST_SUITE_P(Mistakes, FrontReports, ::testing::ValuesIn(report_cases),
                         [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// A program compiled from another folder finds its library beside it.
TEST(FrontIncludeBeside, LooksBesideTheIncludingFileFirst) {
  // Two files share the name statlib.bas, one beside the program and one in the working directory.
  // Only the first defines twice(), which the program calls, so a successful compile shows which
  // one was read.
  TempDir dir;
  std::filesystem::create_directory(dir.file("prog"));
  dir.write("prog/stats.bas", KVX + "INCLUDE \"statlib.bas\"\nPRINT twice(4)\n");
  dir.write("prog/statlib.bas", "DEF twice(n)\n  twice = n * 2\nEND DEF\n");
  // The working directory's file of the same name comes second.
  dir.write("statlib.bas", "this is no BASIC\n");
  testsupport::RunOptions options;
  options.working_dir = dir.path();
  testsupport::ProcessResult result =
      testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-c", "prog/stats.bas"}, options);
  EXPECT_EQ(result.exit_status, 0) << result.out;
  // The image lands beside its source and not in the working directory: prog/stats.bas gives
  // prog/stats.bai.
  EXPECT_TRUE(testsupport::file_exists(dir.file("prog/stats.bai")));
}

// An editor compiling from memory gets the same order through its reader:
// beside the including file, then the working directory, then the kit.
TEST(FrontIncludeBeside, TheReaderIsAskedForThePlacesInOrder) {
  // Holds each name the reader is asked for, in order, failed attempts included. The reader keeps
  // a reference to it, so it has to outlive the reader.
  std::vector<std::string> asked;
  SourceReader reader = [&asked](const std::string& name, std::string& text) {
    asked.push_back(name);
    // Just one name can be read, the one beside the including file. For any other name the failure
    // tells the compiler to try its next place.
    if (name != "prog" + SEPARATOR + "lib.bas") return Status::failure("no such file");
    text = "DEF twice(n)\n  twice = n * 2\nEND DEF\n";
    return Status::success();
  };
  CompileResult result =
      compile_source("prog/stats.bas", KVX + "INCLUDE \"lib.bas\"\nPRINT twice(2)\n", reader, CompileOptions());
  EXPECT_TRUE(result.ok);
  // The whole list is compared. One entry means that the search stopped at the first hit, and that
  // the main source, passed in as text, was not asked for.
  EXPECT_EQ(asked, std::vector<std::string>{"prog" + SEPARATOR + "lib.bas"});

  // The reader still writes to the same list, so the names of the first compile have to go.
  asked.clear();
  result = compile_source("prog/stats.bas", KVX + "INCLUDE \"other.bas\"\n", reader, CompileOptions());
  ASSERT_FALSE(result.ok);
  // An assertion, since the next lines index the list. The number is a lower bound because more
  // places may follow the first two.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], "prog" + SEPARATOR + "other.bas");
  EXPECT_EQ(asked[1], "other.bas");
  // Several places were tried without success, yet they make a single diagnostic. Its message
  // holds the name as the INCLUDE line wrote it, without a folder.
  ASSERT_EQ(result.diagnostics.size(), 1u);
  EXPECT_EQ(result.diagnostics[0].message, "include file not found: other.bas");
}

// The files: the system's reason, and for an output folder that takes no new
// files the way out.
TEST(FrontFileReports, NameTheReasonAndTheWayOut) {
  TempDir dir;
  testsupport::RunOptions options;
  options.working_dir = dir.path();
  testsupport::ProcessResult missing =
      testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-c", "--diagnostics-format=gcc", "nothere.bas"}, options);
  // No source line was read, so both lines lack the usual file, line and column in front.
  EXPECT_EQ(missing.err, "error: opening 'nothere.bas'\nnote: nothere.bas: No such file or directory\n");
#ifdef _WIN32
  // The check for the missing file has already run at this point. Only the part about permissions
  // is left out on Windows.
  GTEST_SKIP() << "a folder's write permission is no POSIX mode on Windows";
#else
  std::filesystem::create_directory(dir.file("shared"));
  dir.write("shared/hello.bas", KVX + "PRINT 1\n");
  // Mode 0555 lets everyone read and enter the folder but not create files in it. The source can
  // therefore still be opened, and the compile fails only when it creates the image.
  ASSERT_EQ(chmod(dir.file("shared").c_str(), 0555), 0);
  // Other users need to pass through the temporary directory to reach shared/hello.bas, which
  // matters when the compile runs under another user id below.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // The superuser writes anywhere: the compile runs as nobody then.
  std::vector<std::string> argv = {ZORVBASIC_PATH, "-b", "ka", "-c", "shared/hello.bas"};
  // Permission bits do not stop the superuser, so as root the compile would succeed and the test
  // would fail. setpriv goes in front of the command, changes user and group to 65534, drops the
  // additional groups and then starts the compiler with the remaining arguments.
  if (geteuid() == 0)
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  testsupport::ProcessResult denied = testsupport::run_process(argv, options);
  EXPECT_EQ(denied.exit_status, 1);
  const std::string image = "shared/hello.bai";
  // Without an "error: " in the output find() returns npos, and substr() would throw. Limited to
  // the size, it gives an empty string instead: the comparison fails, but the test goes on to
  // restore the folder's mode.
  std::string out = denied.out.substr(std::min(denied.out.find("error: "), denied.out.size()));
  EXPECT_EQ(out, "error: creating output file: " + image + "\n  " + image +
                     ": Permission denied\n  the folder 'shared' takes no new files: copy the source to a folder "
                     "you can write to and compile it there\n");
  // Deleting hello.bas takes write permission on its folder, so the mode is put back before dir
  // goes out of scope. The checks above are expectations and not assertions, so a failed one does
  // not skip this line.
  chmod(dir.file("shared").c_str(), 0755);
#endif
}

}  // namespace
