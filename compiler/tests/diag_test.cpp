/*
 * Compares error reports, as the console would print them, with exact expected text. Each test
 * opens a source, reads lines and scans tokens until the position of interest, then provokes an
 * error that CoreTest catches and renders into captured(). A positioned report gives the message,
 * the file and line, the source text and a caret, the last two indented by four spaces.
 */
#include <string>

#include "core_fixture.h"
#include "diag.h"

namespace {

class DiagnosticsTest : public CoreTest {
 protected:
  // Reads lines of the source until one holds the word `at`, scans up to it
  // and reports an error there.
  void report_at(const char* at) {
    // If no line holds the word, the loop ends normally and the caller's EXPECT_ABORTS fails.
    while (read_line(*cx)) {
      int token;
      while ((token = next_token(*cx)) != TOK_EOL)
        if (token == TOK_IDENTIFIER && std::string(cx->scanner.token_text) == at)
          compile_error(*cx, "bad %s", at);
    }
  }
};

TEST_F(DiagnosticsTest, ReportShowsFileLineSourceLineAndCaret) {
  open_text("\n\n\n\n\n\nx = 1 2\n", "demo.bas");
  for (int i = 0; i < 7; ++i) read_line(*cx);
  // Consumes x, = and 1, so the token checked next is the 2 at index 6; with the indent, ten
  // spaces precede the caret.
  for (int i = 0; i < 3; ++i) next_token(*cx);
  EXPECT_ABORTS(check_token(*cx, next_token(*cx), TOK_EOL));
  std::string path = dir.file("demo.bas");
  EXPECT_EQ(captured(), "error: Expecting '<EOL>', found '<NUMBER>'\n"
                        "  file '" + path + "', line 7\n"
                        "    x = 1 2\n\n"
                        "          ^\n");
}

TEST_F(DiagnosticsTest, CaretAtTheEndOfALineStandsJustPastItsLastCharacter) {
  for (const char* text : {"a =\n", "a ="}) {
    // Gives each text a fresh context and empties the captured output, which would otherwise still
    // hold the previous report.
    TearDown();
    SetUp();
    open_text(text);
    read_line(*cx);
    next_token(*cx);
    expect_token(*cx, '=');
    EXPECT_ABORTS(expect_token(*cx, '='));
    std::string report = captured();
    EXPECT_EQ(report.substr(0, report.find('\n')), "error: Expecting ''='', found '<EOL>'");
    // Searching from size - 2 skips the report's final newline and finds the start of the caret
    // line: four spaces of indent plus three for "a =".
    EXPECT_EQ(report.substr(report.rfind('\n', report.size() - 2) + 1), "       ^\n") << text;
  }
}

TEST_F(DiagnosticsTest, ErrorInAnIncludedFileNamesThatFileAndItsLine) {
  dir.write("inc.bas", "one\ntwo bad\n");
  open_text("main\n");
  read_line(*cx);
  ASSERT_TRUE(open_source(*cx, dir.file("inc.bas").c_str()));
  EXPECT_ABORTS(report_at("bad"));
  EXPECT_EQ(captured(), "error: bad bad\n"
                        "  file '" + dir.file("inc.bas") + "', line 2\n"
                        "    two bad\n\n"
                        "        ^\n");
}

TEST_F(DiagnosticsTest, ErrorInTheSecondPieceOfALongLineReportsItsOwnLineNumber) {
  // The word starts past character 127, so it arrives with a later read_line, which must not
  // advance the line number.
  open_text(std::string(150, ' ') + "bad\n");
  EXPECT_ABORTS(report_at("bad"));
  EXPECT_NE(captured().find("', line 1\n"), std::string::npos) << captured();
  EXPECT_NE(captured().find("(this part of line 1 lies past character 127)"), std::string::npos) << captured();
}

TEST_F(DiagnosticsTest, WithoutAnOpenSourceOnlyTheMessageLineIsPrinted) {
  EXPECT_ABORTS(compile_error(*cx, "opening '%s'", "nowhere.bas"));
  EXPECT_EQ(captured(), "error: opening 'nowhere.bas'\n");
}

TEST_F(DiagnosticsTest, FatalErrorPrintsNoPositionEvenWithASourceOpen) {
  open_text("x\n");
  read_line(*cx);
  next_token(*cx);
  EXPECT_ABORTS(fatal_error("undefined label: %s", "L1"));
  EXPECT_EQ(captured(), "error: undefined label: L1\n");
}

// The caret line keeps the source line's tabs, so a terminal puts the caret
// under the character it points at.
TEST_F(DiagnosticsTest, TheCaretLineCopiesTheTabsBeforeTheColumn) {
  open_text("\tx =\tbad\n");
  EXPECT_ABORTS(report_at("bad"));
  // The caret line repeats both tabs and replaces "x =" with three spaces.
  EXPECT_NE(captured().find("    \tx =\tbad\n\n    \t   \t^\n"), std::string::npos) << captured();
}

}  // namespace
