/*
 * Feeds source text to the scanner and compares what comes out, mostly as one line of readable
 * token names. scan_all opens the text, reads it line by line and asks for tokens up to each
 * TOK_EOL, while describe turns a token into text. Tables of cases cover valid tokens and lexical
 * errors. The later tests call the line, token and character readers directly, to pin down their
 * state between calls: the current source, its line and the pushed-back token.
 */
#include <string>

#include "core_fixture.h"
#include "diag.h"

namespace {

// One token as the tables below write it: its display name, and for the token
// classes what the scanner read, e.g. <NUMBER>(255) or <IDENTIFIER>(A$).
std::string describe(const CompileContext& cx, int token) {
  // The value and text are taken from the scanner's state, not from the token code, so this must
  // run before the next token is read.
  std::string name = token_name(token);
  if (token == TOK_NUMBER) return name + "(" + std::to_string(cx.scanner.token_value) + ")";
  if (token == TOK_IDENTIFIER || token == TOK_STRING) return name + "(" + cx.scanner.token_text + ")";
  return name;
}

class ScannerTest : public CoreTest {
 protected:
  // Every token of every line, separated by blanks; each line ends with <EOL>.
  std::string scan_all(const std::string& text) {
    open_text(text);
    std::string tokens;
    while (read_line(*cx)) {
      int token;
      // The test comes after the body so that the <EOL> is recorded too; an empty line still adds
      // one.
      do {
        token = next_token(*cx);
        tokens += (tokens.empty() ? "" : " ") + describe(*cx, token);
      } while (token != TOK_EOL);
    }
    return tokens;
  }

  // The "error: " line a scan of text reports.
  std::string scan_error(const std::string& text) {
    // The tokens scanned before the abort are dropped; only the reported message matters.
    EXPECT_ABORTS(scan_all(text)) << text;
    return first_message_line();
  }
};

struct ScanCase {
  const char* source;
  const char* tokens;
};

const ScanCase scan_cases[] = {
    {"A$ X% _tmp LEFT$ abc1", "<IDENTIFIER>(A$) <IDENTIFIER>(X%) <IDENTIFIER>(_tmp) <IDENTIFIER>(LEFT$) <IDENTIFIER>(abc1) <EOL>"},
    {"rem Option dEf sub", "REM OPTION DEF SUB <EOL>"},
    {"print DISPLAY input include mod and or not", "PRINT DISPLAY INPUT INCLUDE MOD AND OR NOT <EOL>"},
    {"1_000 0x_ff 0b1010 010", "<NUMBER>(1000) <NUMBER>(255) <NUMBER>(10) <NUMBER>(10) <EOL>"},
    {"0x 0b 0b12 0XfF 0B11", "<NUMBER>(0) <NUMBER>(0) <NUMBER>(1) <NUMBER>(2) <NUMBER>(255) <NUMBER>(3) <EOL>"},
    {"65535 0 00065535", "<NUMBER>(65535) <NUMBER>(0) <NUMBER>(65535) <EOL>"},
    {"0xffff 0x0000ffff 0b1111111111111111 0b1_0", "<NUMBER>(65535) <NUMBER>(65535) <NUMBER>(65535) <NUMBER>(2) <EOL>"},
    {"12abc 0x1g", "<NUMBER>(12) <IDENTIFIER>(abc) <NUMBER>(1) <IDENTIFIER>(g) <EOL>"},
    {"'A' '\\n' '\\'' ' '", "<NUMBER>(65) <NUMBER>(10) <NUMBER>(39) <NUMBER>(32) <EOL>"},
    {"\"Hi\\tthere\\\"\\\\\" \"\"", "<STRING>(Hi\tthere\"\\) <STRING>() <EOL>"},
    {"\"a//b/*c\"", "<STRING>(a//b/*c) <EOL>"},
    {"x//comment", "<IDENTIFIER>(x) <EOL>"},
    {"a /* one */ b /* open\nnothing here */ c\nd", "<IDENTIFIER>(a) <IDENTIFIER>(b) <EOL> <IDENTIFIER>(c) <EOL> <IDENTIFIER>(d) <EOL>"},
    {"a /*/ still open\n*/ b", "<IDENTIFIER>(a) <EOL> <IDENTIFIER>(b) <EOL>"},
    {"a / b", "<IDENTIFIER>(a) '/' <IDENTIFIER>(b) <EOL>"},
    {"a<=b a< =b", "<IDENTIFIER>(a) <= <IDENTIFIER>(b) <IDENTIFIER>(a) '<' '=' <IDENTIFIER>(b) <EOL>"},
    {"<> >= << >> < > =", "<> >= << >> '<' '>' '=' <EOL>"},
    {"+-*(),;:{}&|^~", "'+' '-' '*' '(' ')' ',' ';' ':' '{' '}' '&' '|' '^' '~' <EOL>"},
    {"END", "END <EOL>"},
    {"END  IF", "END IF <EOL>"},
    {"END X", "END <IDENTIFIER>(X) <EOL>"},
    {"end def End Sub END select", "END DEF END SUB END SELECT <EOL>"},
    {"ELSE IF ELSEIF ENDIF ELSE", "ELSE IF <IDENTIFIER>(ELSEIF) <IDENTIFIER>(ENDIF) ELSE <EOL>"},
    {"DO WHILE DO UNTIL LOOP WHILE LOOP UNTIL DO", "DO WHILE DO UNTIL LOOP WHILE LOOP UNTIL DO <EOL>"},
    {"END\nIF", "END <EOL> IF <EOL>"},
    {"END /* c */ IF", "END IF <EOL>"},
    {"END /* open\n*/ IF", "END <EOL> IF <EOL>"},
    {"END 5", "END <NUMBER>(5) <EOL>"},
    {"a\r\nb\r\n", "<IDENTIFIER>(a) <EOL> <IDENTIFIER>(b) <EOL>"},
    {"\xe9t\xe9", "'\xe9' <IDENTIFIER>(t) '\xe9' <EOL>"},
    {"\"\xe9\" '\xe9'", "<STRING>(\xe9) <NUMBER>(233) <EOL>"},
};

TEST_F(ScannerTest, ScansEveryTokenClass) {
  for (const ScanCase& c : scan_cases) {
    TearDown();
    SetUp();
    std::string tokens;
    // A failing case prints the captured messages and leaves tokens empty, and the loop goes on
    // with the next case.
    EXPECT_NO_THROW(tokens = scan_all(c.source)) << c.source << "\n" << captured();
    EXPECT_EQ(tokens, c.tokens) << c.source;
  }
}

TEST_F(ScannerTest, LastLineWithoutLineFeedScansAlike) {
  EXPECT_EQ(scan_all("PRINT x"), scan_all("PRINT x\n"));
}

// The source is a std::string because several cases are built by repeating a character.
struct ErrorCase {
  std::string source;
  const char* message;
};

TEST_F(ScannerTest, ReportsLexicalErrors) {
  // 33 characters are one more than a name, string or number may have. For numbers the count of
  // digits decides, not the value, and the 0x prefix is not part of it. A backslash at the end of
  // a line does not carry a string over to the next one.
  const ErrorCase cases[] = {
      {std::string(33, 'a'), "error: Identifier too long"},
      {"\"" + std::string(33, 's') + "\"", "error: String too long"},
      {std::string(33, '7'), "error: Number too long"},
      {"0x" + std::string(33, 'f'), "error: Number too long"},
      {"\"open", "error: unterminated string"},
      {"\"open\n", "error: unterminated string"},
      {"\"back\\\n", "error: unterminated string"},
      {"'A", "error: Expecting a closing single quote"},
      {"'AB'", "error: Expecting a closing single quote"},
      {"'", "error: Expecting a closing single quote"},
  };
  for (const ErrorCase& c : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(scan_error(c.source), c.message) << c.source;
  }
}

// The accepted side of the limit: exactly 32 characters each. Leading zeros count as digits, but
// 0x does not, so the number is 34 characters long in the source. The whole line has 102
// characters and so fits in one piece.
TEST_F(ScannerTest, AcceptsNamesStringsAndNumbersOfThirtyTwoCharacters) {
  std::string name(32, 'n');
  std::string text(32, 't');
  std::string digits = "0x" + std::string(32, '0');
  EXPECT_EQ(scan_all(name + " \"" + text + "\" " + digits),
            "<IDENTIFIER>(" + name + ") <STRING>(" + text + ") <NUMBER>(0) <EOL>");
}

// The line feed is not counted: 127 characters and their line feed come as one piece. The 200
// characters of the second line come as 127 and then 73, and only the last piece ends in a line
// feed.
TEST_F(ScannerTest, LongLinesComeInPiecesOf127Characters) {
  std::string exact(127, 'x');
  open_text(exact + "\n" + std::string(200, 'y') + "\nz\n");
  ASSERT_TRUE(read_line(*cx));
  EXPECT_EQ(cx->scanner.source->line, exact + "\n");
  ASSERT_TRUE(read_line(*cx));
  EXPECT_EQ(cx->scanner.source->line, std::string(127, 'y'));
  EXPECT_EQ(cx->scanner.source->line_number, 2);
  ASSERT_TRUE(read_line(*cx));
  EXPECT_EQ(cx->scanner.source->line, std::string(73, 'y') + "\n");
  // The pieces of a line share the file's own line number.
  EXPECT_EQ(cx->scanner.source->line_number, 2);
  // Offset of this piece within the file's line, from which columns in the full line can be worked
  // out.
  EXPECT_EQ(cx->scanner.source->piece_start, 127);
  ASSERT_TRUE(read_line(*cx));
  EXPECT_EQ(cx->scanner.source->line, std::string("z\n"));
  EXPECT_EQ(cx->scanner.source->line_number, 3);
  EXPECT_FALSE(read_line(*cx));
  // Reaching the end of the outermost file also leaves the context without a source.
  EXPECT_EQ(cx->scanner.source, nullptr);
}

TEST_F(ScannerTest, PushedBackTokenComesBackOnce) {
  open_text("a b");
  read_line(*cx);
  EXPECT_EQ(next_token(*cx), TOK_IDENTIFIER);
  push_back_token(*cx, '=');
  push_back_token(*cx, TOK_NUMBER);  // one slot: replaces the first
  EXPECT_EQ(next_token(*cx), TOK_NUMBER);
  // Pushing back does not move the read position: "a" was already consumed, so scanning goes on
  // with "b".
  EXPECT_EQ(next_token(*cx), TOK_IDENTIFIER);
  EXPECT_STREQ(cx->scanner.token_text, "b");
}

TEST_F(ScannerTest, CharacterReadersStopAtTheEndOfTheLine) {
  open_text("ab\n");
  read_line(*cx);
  EXPECT_EQ(raw_char(cx->scanner), 'a');
  unget_char(cx->scanner);
  EXPECT_EQ(raw_char(cx->scanner), 'a');
  EXPECT_EQ(next_char(cx->scanner), 'b');
  // The line feed is not handed out as a character; the readers return -1 in its place.
  EXPECT_EQ(next_nonblank(cx->scanner), -1);
  unget_char(cx->scanner);  // after the end, the position stays at the end
  EXPECT_EQ(raw_char(cx->scanner), -1);
  EXPECT_EQ(next_token(*cx), TOK_EOL);
}

// Before any file is opened there is no position to step back from, so unget_char aborts, and the
// message has no file or line in front. Asking for a token in that state is allowed and gives
// TOK_EOF.
TEST_F(ScannerTest, UngetWithoutSourceIsAnInternalError) {
  EXPECT_ABORTS(unget_char(cx->scanner));
  EXPECT_EQ(captured(), "error: internal error\n");
  EXPECT_EQ(next_token(*cx), TOK_EOF);
}

TEST_F(ScannerTest, IncludedFileEndsAndTheIncludingFileGoesOn) {
  dir.write("inner.bas", "inner");
  open_text("outer1\nouter2\n");
  ASSERT_TRUE(read_line(*cx));
  // Opening a file in the middle of a line gives up the rest of that line: "outer1" was read but
  // never scanned, so it is missing from the words below. Reading returns to the outer file at its
  // next line.
  ASSERT_TRUE(open_source(*cx, dir.file("inner.bas").c_str()));
  std::string words;
  while (read_line(*cx))
    if (next_token(*cx) == TOK_IDENTIFIER) words += std::string(cx->scanner.token_text) + " ";
  EXPECT_EQ(words, "inner outer2 ");
  const Status missing = open_source(*cx, dir.file("missing.bas").c_str());
  EXPECT_FALSE(missing);
  EXPECT_TRUE(is_missing_file_reason(missing.reason())) << missing.reason();
  // A failed open returns its reason in the Status and leaves no half-opened source behind.
  EXPECT_EQ(cx->scanner.source, nullptr);
}

// Needs no fixture, as token_name works from the code alone. A single-character token uses its
// character as its code and is shown in quotes.
TEST(TokenNames, NameEveryCode) {
  const std::pair<int, const char*> names[] = {
      {TOK_NONE, "<NONE>"},       {TOK_REM, "REM"},          {TOK_INCLUDE, "INCLUDE"},
      {TOK_MOD, "MOD"},           {TOK_ELSE_IF, "ELSE IF"},  {TOK_END_SELECT, "END SELECT"},
      {TOK_LOOP_UNTIL, "LOOP UNTIL"}, {TOK_LE, "<="},        {TOK_NE, "<>"},
      {TOK_SHR, ">>"},            {TOK_IDENTIFIER, "<IDENTIFIER>"}, {TOK_NUMBER, "<NUMBER>"},
      {TOK_STRING, "<STRING>"},   {TOK_EOL, "<EOL>"},        {TOK_EOF, "<EOF>"},
      {'=', "'='"},               {';', "';'"},
  };
  for (const auto& entry : names) EXPECT_EQ(token_name(entry.first), entry.second) << entry.first;
}

}  // namespace
