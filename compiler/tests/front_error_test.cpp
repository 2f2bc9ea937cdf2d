// Every error a source text can lead to, through the real zorvbasic command:
// the message, and where it has one, the file, the line and the caret.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "front_run.h"

namespace {

using testsupport::TempDir;

constexpr const char* KVX = "OPTION target = \"kvx\"\n";

// What the directory holds besides the source, for the errors of the files.
enum class Setup {
  SOURCE_ONLY,
  NO_SOURCE,         // prog.bas is not there
  IMAGE_NAME_TAKEN,  // prog.bai is a directory
  IMAGE_ON_FULL_DEVICE,
  DIRECTORIES,       // prog.bas, or lib for an INCLUDE, is a directory
  FIFOS,             // prog.bas, or lib for an INCLUDE, is a FIFO
  DEVICE,            // prog.bas is /dev/zero
};

struct ErrorCase {
  const char* name;
  std::string source;  // compiled as prog.bas
  std::string message;
  int line;            // 0: the report has no position
  std::string caret;   // the caret line under the source line, without its indent
  std::string note = "";  // the line under the report that points at the cause, without its indent
  Setup setup = Setup::SOURCE_ONLY;
  // For an error in a later piece of a line longer than 127 characters, the
  // piece as shown.
  std::string piece = "";
};

// Test listings name the case, not the record's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// The report for a case: "error: " and the message, then for a position the
// file, the source line as read (with its line feed, hence the empty line)
// and the caret.
std::string expected_report(const ErrorCase& c) {
  std::string report = "error: " + c.message + "\n";
  if (c.line != 0) {
    size_t start = 0;
    for (int line = 1; line < c.line; ++line) start = c.source.find('\n', start) + 1;
    std::string text = c.source.substr(start, c.source.find('\n', start) + 1 - start);
    if (!c.piece.empty()) text = c.piece;
    report += "  file 'prog.bas', line " + std::to_string(c.line) + "\n    " + text + "\n    " + c.caret +
              "\n";
  }
  if (!c.note.empty()) report += "  " + c.note + "\n";
  return report;
}

// A place in the kit of the zorvbasic under test (the folder above the
// program's own), as the program names it: with the platform's separator.
std::string in_kit(const std::string& relative) {
  std::filesystem::path kit = std::filesystem::canonical(ZORVBASIC_PATH).parent_path().parent_path();
  return (kit / relative).make_preferred().string();
}

// A place in the data folder the kit was configured for; a Windows kit has none.
std::string in_configured(const std::string& relative) {
#ifdef _WIN32
  (void)relative;
  return "";
#else
  return ", " + std::string(INSTALLED_DATA_DIR) + "/" + relative;
#endif
}

// The places an INCLUDE tries, in order: the name in the working directory
// (prog.bas, named without a folder, adds no place beside itself), the kit's
// data folder, the build tree's include folder, the configured data folder.
const std::string MISSING_NOT_FOUND = "include file not found: missing.bas\n  looked in: missing.bas, " +
                                      in_kit("share/zorvbasic/include/missing.bas") + ", " +
                                      in_kit("include/missing.bas") + in_configured("include/missing.bas");
const std::string LIB_NOT_FOUND = "include file not found: lib\n  looked in: lib, " +
                                  in_kit("share/zorvbasic/include/lib") + ", " + in_kit("include/lib") +
                                  in_configured("include/lib");

std::string repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// A device is there but refused; Windows has no /dev/zero, which is then missing like any other file.
#ifdef _WIN32
const char* const DEV_ZERO_REFUSED = "";
#else
const char* const DEV_ZERO_REFUSED = "/dev/zero: not a regular file";
#endif

const ErrorCase error_cases[] = {
    // Scanner.
    {"MissingToken", std::string(KVX) + "x = 1 2\n", "Expecting '<EOL>', found '<NUMBER>'", 2,
     "      ^"},
    {"NumberTooLong", std::string(KVX) + "x = 123456789012345678901234567890123\n",
     "Number too long", 2, "    ^", "numbers hold at most 32 digits"},
    {"IdentifierTooLong", std::string(KVX) + "abcdefghijklmnopqrstuvwxyz1234567 = 1\n",
     "Identifier too long", 2, "^", "names hold at most 32 characters"},
    {"StringTooLong", std::string(KVX) + "PRINT \"abcdefghijklmnopqrstuvwxyz1234567\"\n",
     "String too long", 2, "      ^", "strings hold at most 32 characters"},
    {"UnterminatedString", std::string(KVX) + "PRINT \"open\n", "unterminated string", 2,
     "      ^"},
    {"UnclosedCharacter", std::string(KVX) + "x = 'ab'\n", "Expecting a closing single quote", 2,
     "    ^"},
    // Program structure.
    {"UnknownStatement", std::string(KVX) + "THEN x\n", "unknown statement type", 2, "^"},
    {"LineNumber", std::string(KVX) + "10 PRINT x\n", "unknown statement type", 2, "^"},
    {"IncludeNotFound", std::string(KVX) + "INCLUDE \"missing.bas\"\n",
     MISSING_NOT_FOUND, 2, "                     ^"},
    {"IncludeDirectory", std::string(KVX) + "INCLUDE \"lib\"\n", LIB_NOT_FOUND, 2,
     repeated(" ", 13) + "^", "lib: not a regular file", Setup::DIRECTORIES},
    {"IncludeItself", "INCLUDE \"prog.bas\"\n", "include nesting too deep: prog.bas", 1,
     "                  ^"},
    {"DefNotConstant", std::string(KVX) + "DEF K = x\n", "expecting a constant expression", 2,
     "         ^"},
    {"FunctionAfterMainCode", std::string(KVX) + "PRINT 1\nSUB S\n",
     "functions and subroutines must precede the main code", 3, "    ^"},
    {"NestedFunction", std::string(KVX) + "DEF F\nSUB S\n", "nested functions not supported", 3,
     "    ^"},
    {"EndSubOutsideFunction", std::string(KVX) + "END SUB\n", "not in a function definition", 2,
     "^"},
    {"ZeroDimension", std::string(KVX) + "DIM a(0)\n", "expecting a positive constant expression",
     2, "       ^"},
    {"NegativeParameterDimension", std::string(KVX) + "SUB S(a(-1))\n",
     "expecting a positive constant expression", 2, "          ^"},
    {"DimensionsTooLarge", std::string(KVX) + "DIM a(300, 300) AS BYTE\n",
     "array dimensions too large", 2, "              ^"},
    {"UnknownType", std::string(KVX) + "DIM a AS LONG\n", "unknown type: LONG", 2, "         ^"},
    {"DuplicateLabel", std::string(KVX) + "here:\nhere:\n", "duplicate label: here", 3, "^"},
    {"UndefinedLabel", std::string(KVX) + "GOTO nowhere\n", "undefined label: nowhere", 0, "",
     "the first GOTO nowhere is in file 'prog.bas', line 2"},
    {"UndefinedLabelOfSeveralJumps", std::string(KVX) + "x = 1\nGOTO away\nGOTO AWAY\n",
     "undefined label: away", 0, "", "the first GOTO away is in file 'prog.bas', line 3"},
    {"MainLabelUnknownAfterSub", std::string(KVX) + "start:\nSUB S\nEND SUB\nGOTO start\n",
     "undefined label: start", 0, "", "the first GOTO start is in file 'prog.bas', line 5"},
    // A call's frame (routine slot, arguments, linkage, locals) must fit the
    // image's stack of 100 words: 97 words of locals without arguments.
    {"FrameLocals", std::string(KVX) + "SUB S\nDIM a(95)\nDIM b\n", "insufficient frame space",
     4, "     ^"},
    {"FrameWords", std::string(KVX) + "SUB S\nDIM a(96)\n", "insufficient frame space", 3,
     "         ^"},
    {"ImplicitLocalOutsideFrame", std::string(KVX) + "SUB S\nDIM a(95)\nx = 1\n",
     "insufficient frame space", 4, "^"},
    {"FrameWithArguments", std::string(KVX) + "DEF F(p, q)\nDIM a(93)\nDIM b\n",
     "insufficient frame space", 4, "     ^"},
    {"FrameFarPastTheStack", std::string(KVX) + "SUB s\nDIM loc(120)\n", "insufficient frame space",
     3, "            ^"},
    // A comment runs to the end of its line; other long lines come in pieces.
    {"ErrorInTheRestOfALongLine", std::string(KVX) + "PRINT 1" + repeated(" ", 120) + "= =\n",
     "unknown statement type", 2, "^", "(this part of line 2 lies past character 127)",
     Setup::SOURCE_ONLY, "= =\n"},
    {"ErrorAfterALongComment", std::string(KVX) + "REM" + repeated(" x", 80) + "\nx = = 1\n",
     "Expecting a primary expression", 3, "    ^", "", Setup::SOURCE_ONLY, "x = = 1\n"},
    // DIM and initial values.
    {"DataSpace", std::string(KVX) + "DIM a(32766)\nDIM b\n", "insufficient data space", 3,
     "     ^"},
    {"InitializerEndOfFile", std::string(KVX) + "DIM a(3) = {\n1\n", "unexpected end of file in initializers",
     0, ""},
    {"TooManyInitializers", std::string(KVX) + "DIM b(3) AS BYTE = {1, 2, 3, 4}\n",
     "too many initializers", 2, "                              ^"},
    {"StringInitializer", std::string(KVX) + "DIM s$ = 5\n", "string initializers not yet supported",
     2, "          ^"},
    {"StringArrayInitializer", std::string(KVX) + "DIM s$(2) = {5}\n",
     "string initializers not yet supported", 2, "              ^"},
    {"LiteralInitializer", std::string(KVX) + "DIM s$ = \"x\"\n", "expecting a constant expression",
     2, "            ^"},
    {"InitializerSeparator", std::string(KVX) + "DIM a(3) = {1; 2}\n",
     "expecting a comma, right brace or end of line", 2, "             ^"},
    {"InitializerInFunction", std::string(KVX) + "SUB S\nDIM x = 1\n",
     "Expecting '<EOL>', found ''=''", 3, "      ^"},
    {"InitializerLineEndsInComma", std::string(KVX) + "DIM a(3) = {1,\n2}\n",
     "Expecting a primary expression", 2, "              ^"},
    // Blocks.
    {"ElseIfAfterElse", std::string(KVX) + "IF x THEN\nELSE\nELSE IF y THEN\n",
     "ELSE IF without a matching IF", 4, "^"},
    {"SecondElse", std::string(KVX) + "IF x THEN\nELSE\nELSE\n", "ELSE without a matching IF", 4,
     "^"},
    {"EndIfWithoutIf", std::string(KVX) + "END IF\n", "END IF without a matching IF", 2, "^"},
    {"CaseWithoutSelect", std::string(KVX) + "CASE 1\n", "CASE without a matching SELECT", 2,
     "     ^"},
    {"CaseAfterCaseElse", std::string(KVX) + "SELECT x\nCASE ELSE\nCASE 1\n",
     "CASE without a matching SELECT", 4, "     ^"},
    {"CaseElseWithoutSelect", std::string(KVX) + "CASE ELSE\n",
     "CASE ELSE without a matching SELECT", 2, "     ^"},
    {"EndSelectWithoutSelect", std::string(KVX) + "END SELECT\n",
     "END SELECT without a matching SELECT", 2, "^"},
    {"NextWithoutFor", std::string(KVX) + "DO\nNEXT i\n", "NEXT without a matching FOR", 3,
     "^"},
    {"NextWithoutName", std::string(KVX) + "FOR i = 1 TO 2\nNEXT\n",
     "Expecting '<IDENTIFIER>', found '<EOL>'", 3, "    ^"},
    {"LoopWithoutDo", std::string(KVX) + "LOOP\n", "LOOP without a matching DO", 2, "^"},
    {"TooDeeplyNested", std::string(KVX) + repeated("DO\n", 11), "statements too deeply nested",
     0, ""},
    {"IfOpenAtEndOfSource", std::string(KVX) + "IF x THEN\n", "IF without a matching END IF", 0,
     "", "the IF is in file 'prog.bas', line 2"},
    {"ElseOpenAtEndOfSource", std::string(KVX) + "IF x THEN\nELSE\n",
     "ELSE without a matching END IF", 0, "", "the ELSE is in file 'prog.bas', line 3"},
    {"SelectOpenAtEndSub", std::string(KVX) + "SUB S\nSELECT 1\nEND SUB\n",
     "SELECT without a matching END SELECT", 4, "^", "the SELECT is in file 'prog.bas', line 3"},
    {"CaseElseOpenAtEndDef", std::string(KVX) + "DEF F\nSELECT 1\nCASE ELSE\nEND DEF\n",
     "CASE ELSE without a matching END SELECT", 5, "^",
     "the CASE ELSE is in file 'prog.bas', line 4"},
    {"ForOpenAtEndOfSource", std::string(KVX) + "FOR i = 1 TO 2\n", "FOR without a matching NEXT",
     0, "", "the FOR is in file 'prog.bas', line 2"},
    {"DoOpenAcrossSub", std::string(KVX) + "DO\nSUB S\n", "DO without a matching LOOP", 3,
     "    ^", "the DO is in file 'prog.bas', line 2"},
    {"DefOpenAtEndOfSource", std::string(KVX) + "DEF F\nF = 1\n",
     "DEF without a matching END DEF", 0, "", "the DEF is in file 'prog.bas', line 2"},
    {"SubOpenAtEndOfSource", std::string(KVX) + "SUB S\n", "SUB without a matching END SUB", 0,
     "", "the SUB is in file 'prog.bas', line 2"},
    {"BlockIfAfterThen", std::string(KVX) + "IF x THEN IF y THEN\nEND IF\n",
     "IF without a matching END IF", 2, "                   ^"},
    {"ForAfterThen", std::string(KVX) + "IF x THEN FOR i = 1 TO 2\n", "FOR without a matching NEXT",
     2, "          ^"},
    {"NextAfterThen", std::string(KVX) + "FOR i = 1 TO 2\nIF x THEN NEXT i\n",
     "NEXT without a matching FOR", 3, "          ^"},
    {"ElseAfterThen", std::string(KVX) + "IF x THEN ELSE\n", "ELSE without a matching IF", 2,
     "          ^"},
    {"EndSubAfterThen", std::string(KVX) + "SUB S\nIF x THEN END SUB\n",
     "IF without a matching END IF", 3, "          ^", "the IF is in file 'prog.bas', line 3"},
    // A label's statement after THEN is held to the same rule.
    {"LabelElseIfAfterThen", std::string(KVX) + "IF x THEN l: ELSE IF y THEN\n",
     "ELSE IF without a matching IF", 2, repeated(" ", 27) + "^"},
    {"LabelElseAfterThen", std::string(KVX) + "IF x THEN l: ELSE\n", "ELSE without a matching IF",
     2, repeated(" ", 17) + "^"},
    {"LabelEndIfAfterThen", std::string(KVX) + "IF x THEN\nIF y THEN l: END IF\n",
     "END IF without a matching IF", 3, repeated(" ", 19) + "^"},
    {"LabelDoAfterThen", std::string(KVX) + "IF x THEN l: DO\n", "DO without a matching LOOP", 2,
     repeated(" ", 15) + "^"},
    // PRINT, DISPLAY and INPUT.
    {"PrintArray", std::string(KVX) + "DIM a(2)\nPRINT a\n", "invalid argument to PRINT", 3,
     "       ^"},
    {"DisplayArray", std::string(KVX) + "DIM a(2)\nDISPLAY 1, a\n",
     "invalid argument to DISPLAY", 3, "            ^"},
    {"InputArray", std::string(KVX) + "DIM a(2)\nINPUT a\n", "invalid argument to INPUT", 3,
     "       ^"},
    {"PromptWithoutSemicolon", std::string(KVX) + "INPUT \"n\" x\n",
     "Expecting '';'', found '<IDENTIFIER>'", 2, "          ^"},
    {"InputListWithoutComma", std::string(KVX) + "INPUT x y\n",
     "Expecting '<EOL>', found '<IDENTIFIER>'", 2, "        ^"},
    // Expressions and calls.
    {"TypesDoNotMatch", std::string(KVX) + "x = a$ + 1\n", "types do not match", 2,
     "          ^"},
    {"NumbersOrStrings", std::string(KVX) + "DIM a(2)\nx = a < 1\n",
     "expecting numbers or strings", 3, "         ^"},
    {"StringSubtraction", std::string(KVX) + "x$ = a$ - b$\n", "expecting a number", 2,
     "            ^"},
    {"DivisionByZero", std::string(KVX) + "x = 1 / (3 - 3)\n",
     "division by zero in constant expression", 2, "               ^"},
    {"SubroutineAsFunction", std::string(KVX) + "x = CLEAR(1)\n",
     "attempt to call a subroutine as a function", 2, "    ^"},
    {"FunctionAsSubroutine", std::string(KVX) + "CALL ABS(1)\n",
     "attempt to call a function as a subroutine", 2, "     ^"},
    {"CallNonSubroutine", std::string(KVX) + "CALL x\n", "Attempt to call a non-subroutine", 2,
     "     ^", "unknown subroutine: x"},
    {"ExpectingAnArray", std::string(KVX) + "x = y(1)\n", "expecting an array", 2, "     ^",
     "unknown function or array: y"},
    {"FunctionDefinedLater", std::string(KVX) + "x = F(1)\n", "expecting an array", 2, "     ^",
     "unknown function or array: F"},
    {"TooManyArguments", std::string(KVX) + "x = ABS(1, 2)\n", "too many arguments", 2,
     "            ^", "ABS takes (INTEGER) and returns an INTEGER"},
    {"TooFewArguments", std::string(KVX) + "x = RND\n", "too few arguments", 2, "       ^",
     "RND takes (INTEGER) and returns an INTEGER"},
    {"WrongArgumentType", std::string(KVX) + "x = LEN(5)\n", "wrong argument type", 2,
     "         ^", "LEN takes (STRING) and returns an INTEGER"},
    {"ArrayArgumentType", std::string(KVX) + "DIM a(3)\nCALL SETTILES(a)\n",
     "wrong argument type", 3, "               ^", "SETTILES takes (BYTE array)"},
    {"PrimaryExpression", std::string(KVX) + "x = - -1\n", "Expecting a primary expression", 2,
     "      ^"},
    // Values stored into places.
    {"AssignStringToNumber", std::string(KVX) + "x = \"abc\"\n", "types do not match", 2, "    ^"},
    {"AssignNumberToString", std::string(KVX) + "a$ = 5\n", "types do not match", 2, "     ^"},
    {"LetNumberToString", std::string(KVX) + "LET a$ = 1 + 2\n", "types do not match", 2,
     "         ^"},
    {"FunctionResult", std::string(KVX) + "DEF F$\nF$ = 1\nEND DEF\n", "types do not match", 3,
     "     ^"},
    {"ByteGetsString", std::string(KVX) + "DIM b AS BYTE\nb = \"x\"\n", "types do not match", 3,
     "    ^"},
    {"StringElementGetsNumber", std::string(KVX) + "DIM m$(2)\nm$(1) = 5\n", "types do not match",
     3, "        ^"},
    {"NumberElementGetsString", std::string(KVX) + "DIM a(2)\na(1) = \"x\"\n",
     "types do not match", 3, "       ^"},
    {"ForStringVariable", std::string(KVX) + "FOR a$ = 1 TO 2\n", "expecting a number", 2, "    ^"},
    {"ForStringStart", std::string(KVX) + "FOR i = \"a\" TO 2\n", "types do not match", 2,
     "        ^"},
    {"ForStringLimit", std::string(KVX) + "FOR i = 1 TO \"z\"\n", "types do not match", 2,
     "             ^"},
    {"ForStringStep", std::string(KVX) + "FOR i = 1 TO 2 STEP \"s\"\n", "types do not match", 2,
     "                    ^"},
    {"DimAgainAsByte", std::string(KVX) + "DIM a(3)\nDIM a AS BYTE\n",
     "already declared with another type: a", 3, "         ^"},
    {"DimAgainWithOtherSize", std::string(KVX) + "DIM a(3)\nDIM a(4)\n",
     "already declared with another type: a", 3, "        ^"},
    {"DimOfAnImplicitVariable", std::string(KVX) + "x = 1\nDIM x AS STRING\n",
     "already declared with another type: x", 3, "         ^"},
    {"DimOverAnArgument", std::string(KVX) + "SUB S(p)\nDIM p$\nDIM p(2)\n",
     "already declared with another type: p", 4, "        ^"},
    {"ConstantAsPlace", std::string(KVX) + "DEF K = 1\nK = 2\n", "Expecting an lvalue", 3,
     "  ^"},
    {"RoutineAsPlace", std::string(KVX) + "LET ABS = 1\n", "Expecting an lvalue", 2, "        ^"},
    // OPTION.
    {"UnknownOption", "OPTION speed = \"fast\"\n", "unknown option: speed", 1,
     "               ^"},
    {"UnknownRuntime", "OPTION target = \"tile\"\n", "unknown runtime: tile", 1,
     "                ^"},
    {"HeapPastMemory", "OPTION heap = \"65536:1\"\n", "heap size out of range: 65536:1", 1,
     repeated(" ", 14) + "^"},
    {"HeapNegative", "OPTION heap = \"-1:-1\"\n", "heap size out of range: -1:-1", 1,
     repeated(" ", 14) + "^"},
    {"MissingTarget", "PRINT 1\n",
     "target unknown, please add an OPTION target = [ kvx | zorvandel ] to your source file", 0,
     ""},
    // Programs too large to write out: 6554 lines of 5 bytes pass the 32768
    // bytes of one function's buffer; three functions of 12000 bytes each fit
    // the buffer, not the code section.
    {"BytecodeBufferOverflow", std::string(KVX) + repeated("PRINT 1\n", 6554),
     "Bytecode buffer overflow", 0, ""},
    {"CodeSpace", std::string(KVX) + repeated("SUB S\n" + repeated("PRINT 1\n", 2400) + "END SUB\n", 3),
     "insufficient code space", 0, ""},
    // The files: the image is written whole once complete, so a full device
    // fails a small image as it fails a large one, with the system's reason.
    {"SourceMissing", "", "opening 'prog.bas'", 0, "", "prog.bas: No such file or directory",
     Setup::NO_SOURCE},
    {"SourceIsDirectory", "", "opening 'prog.bas'", 0, "", "prog.bas: not a regular file", Setup::DIRECTORIES},
    {"SourceIsFifo", "", "opening 'prog.bas'", 0, "", "prog.bas: not a regular file", Setup::FIFOS},
    {"SourceIsDevice", "", "opening 'prog.bas'", 0, "", "prog.bas: not a regular file", Setup::DEVICE},
    {"IncludeFifo", std::string(KVX) + "INCLUDE \"lib\"\n", LIB_NOT_FOUND, 2,
     repeated(" ", 13) + "^", "lib: not a regular file", Setup::FIFOS},
    {"IncludeDevZero", std::string(KVX) + "INCLUDE \"/dev/zero\"\n",
     "include file not found: /dev/zero\n  looked in: /dev/zero",
     2, repeated(" ", 19) + "^", DEV_ZERO_REFUSED},
    {"ImageNotCreated", KVX, "creating output file: prog.bai", 0, "", "prog.bai: Is a directory",
     Setup::IMAGE_NAME_TAKEN},
    {"SmallImageNotWritten", std::string(KVX) + "PRINT 1\n", "error writing function to output file", 0,
     "", "prog.bai: No space left on device", Setup::IMAGE_ON_FULL_DEVICE},
    {"FunctionNotWritten", std::string(KVX) + repeated("PRINT 1\n", 1000),
     "error writing function to output file", 0, "", "prog.bai: No space left on device",
     Setup::IMAGE_ON_FULL_DEVICE},
};

class FrontErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FrontErrors, ReportsTheMessageWithItsPosition) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  // The special file is the source when there is no source text, else lib.
  const std::string special = dir.file(c.source.empty() ? "prog.bas" : "lib");
  if (c.setup == Setup::DIRECTORIES) {
    ASSERT_TRUE(std::filesystem::create_directory(special));
  } else if (c.setup == Setup::FIFOS || c.setup == Setup::DEVICE) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes or devices among its files";
#else
    if (c.setup == Setup::FIFOS)
      ASSERT_EQ(mkfifo(special.c_str(), 0644), 0);
    else
      ASSERT_EQ(symlink("/dev/zero", special.c_str()), 0);
#endif
  }
  if (c.setup != Setup::NO_SOURCE &&
      !std::filesystem::exists(std::filesystem::symlink_status(dir.file("prog.bas"))))
    dir.write("prog.bas", c.source);
  if (c.setup == Setup::IMAGE_NAME_TAKEN) {
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("prog.bai")));
  }
  if (c.setup == Setup::IMAGE_ON_FULL_DEVICE) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full";
#else
    ASSERT_EQ(symlink("/dev/full", dir.file("prog.bai").c_str()), 0);
#endif
  }
  front::Compiled compiled = front::compile_in(dir, "prog.bas");
  std::string out = compiled.run.out;
  // The size report of a complete image may come before the missing-target error.
  size_t error = out.find("error: ");
  ASSERT_NE(error, std::string::npos) << out;
  EXPECT_EQ(out.substr(error), expected_report(c));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FrontErrors, ::testing::ValuesIn(error_cases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
