#include "scanner.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "context.h"
#include "diag.h"
#include "kit_data.h"
#include "symbol_map.h"
#include "symbols.h"

namespace {

const char* const keyword_names[] = {
    "REM",  "OPTION", "DEF",  "SUB",   "DIM",   "AS",   "LET",   "IF",
    "THEN", "ELSE",   "END",  "SELECT", "CASE", "FOR",  "TO",    "STEP",
    "NEXT", "DO",     "WHILE", "UNTIL", "LOOP", "GOTO", "CALL",  "MOD",
    "AND",  "OR",     "NOT",  "STOP",  "PRINT", "DISPLAY", "INPUT", "INCLUDE",
};
constexpr int KEYWORD_COUNT = sizeof keyword_names / sizeof keyword_names[0];

const char* const class_names[] = {
    "ELSE IF", "END DEF", "END SUB", "END IF", "END SELECT", "DO WHILE", "DO UNTIL",
    "LOOP WHILE", "LOOP UNTIL", "<=", "<>", ">=", "<<", ">>",
    "<IDENTIFIER>", "<NUMBER>", "<STRING>", "<EOL>", "<EOF>",
};

// ---- Line reading ----

// Reads one piece of at most LINE_CHARS_MAX characters; a line feed that ends
// a line of exactly that length belongs to it. A carriage return before a line
// feed is dropped, as a text-mode read does. Returns 0 at the end of the file;
// line_continues tells whether the next piece belongs to the same line.
int read_piece(SourceFile& file) {
  file.line_continues = 0;
  const char* at = file.read_at;
  const char* end = file.text_end;
  if (at == end) return 0;
  const size_t room = std::min<size_t>(LINE_CHARS_MAX, static_cast<size_t>(end - at));
  const char* feed = static_cast<const char*>(std::memchr(at, '\n', room));
  int count = static_cast<int>(feed ? feed - at : static_cast<ptrdiff_t>(room));
  std::memcpy(file.line, at, static_cast<size_t>(count));
  at += count;
  bool ended = feed != nullptr;
  if (ended) {
    ++at;
  } else if (count == LINE_CHARS_MAX && at != end) {
    // What follows a full piece: its line feed, or the start of the next piece.
    // A carriage return there is taken, and ends the line only before a line feed.
    if (*at == '\r') {
      ++at;
      ended = at != end && *at == '\n';
      if (ended) ++at;
      file.line_continues = !ended;
    } else {
      ended = *at == '\n';
      if (ended) ++at;
      file.line_continues = !ended;
    }
  }
  file.read_at = at;
  if (ended) {
    if (count > 0 && file.line[count - 1] == '\r') --count;
    file.line[count++] = '\n';
  }
  file.line[count] = '\0';
  return 1;
}

const char* source_name(CompileContext& cx, const char* path) {
  if (SourceName* known = cx.scanner.source_name_index.find(path)) return known->path;
  auto* name = tracked_new_with_text<SourceName>(cx.arena, "FIL", path, &SourceName::path);
  name->next = cx.scanner.source_names;
  cx.scanner.source_names = name;
  cx.scanner.source_name_index.add(cx.arena, name, "FIL");
  return name->path;
}

void pop_source(CompileContext& cx) {
  SourceFile* top = cx.scanner.source;
  cx.scanner.source = top->next;
  tracked_free(top);
}

// ---- Character level ----

void remember_comment_start(SourceFile& file, int column) {
  file.comment_line_number = file.line_number;
  file.comment_piece_start = file.piece_start;
  file.comment_column = column;
  std::memcpy(file.comment_line, file.line, sizeof file.comment_line);
}

// The report points at the "/*", so the file shows that line again.
[[noreturn]] void report_open_comment(CompileContext& cx, SourceFile& file) {
  std::memcpy(file.line, file.comment_line, sizeof file.line);
  file.line_number = file.comment_line_number;
  file.piece_start = file.comment_piece_start;
  file.continues_line = file.piece_start > 0;
  cx.scanner.token_column = file.comment_column;
  cx.scanner.token_end_column = 0;
  compile_error(cx, "unterminated comment");
}

int end_of_line(SourceFile& file) {
  file.position += std::strlen(file.position);
  file.reached_end = 1;
  return -1;
}

// Moves past the next "*/" of the line; false when the line has none.
bool skip_block_comment(SourceFile& file) {
  const char* close = std::strstr(file.position, "*/");
  if (!close) return false;
  file.position = const_cast<char*>(close) + 2;
  return true;
}

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_word_start(int c) { return is_letter(c) || c == '$' || c == '%' || c == '_'; }
bool is_word_char(int c) { return is_word_start(c) || is_digit(c); }

// ---- Tokens ----

// The line under a report of a text too long: "names hold at most 32 characters".
std::string limit_note(const char* texts, const char* units) {
  return std::string(texts) + " hold at most " + std::to_string(NAME_MAX_LENGTH) + " " + units;
}

// The characters of a word taken where they stand, up to the longest name:
// none of them can start a comment, so they need not pass through next_char
// one by one. Returns the length of text with them.
int take_word_chars(Scanner& scanner, char* text, int length) {
  SourceFile* file = scanner.source;
  if (!file || scanner.in_block_comment) return length;
  char* at = file->position;
  while (length < NAME_MAX_LENGTH && is_word_char(static_cast<unsigned char>(*at))) text[length++] = *at++;
  if (at != file->position) {
    file->position = at;
    file->reached_end = 0;
  }
  return length;
}

// Reads the rest of a word into token_text. With report_too_long false a
// 33rd character only makes it return false (used by the compound look-ahead,
// which must not report what the real scan will report at its own place).
bool scan_word(CompileContext& cx, int first, bool report_too_long) {
  int length = 0;
  cx.scanner.token_text[length++] = static_cast<char>(first);
  length = take_word_chars(cx.scanner, cx.scanner.token_text, length);
  // A word ended by a character that is neither a comment's "/" nor the end
  // of the line: reading that character and putting it back changes nothing.
  if (SourceFile* file = cx.scanner.source) {
    const char after = *file->position;
    if (length < NAME_MAX_LENGTH && after != '/' && after != '\0' && !cx.scanner.in_block_comment &&
        !is_word_char(static_cast<unsigned char>(after))) {
      cx.scanner.token_text[length] = '\0';
      file->reached_end = 0;
      return true;
    }
  }
  for (;;) {
    int c = next_char(cx.scanner);
    if (!is_word_char(c)) break;
    if (length == NAME_MAX_LENGTH) {
      if (report_too_long)
        compile_error_noting(cx, plain_note(limit_note("names", "characters")), "Identifier too long");
      return false;
    }
    cx.scanner.token_text[length++] = static_cast<char>(c);
  }
  cx.scanner.token_text[length] = '\0';
  unget_char(cx.scanner);
  return true;
}

// For each first character, as case folding leaves it, the keywords that
// start with it: bit i for keyword i.
uint32_t keywords_starting_with(unsigned char first) {
  static_assert(KEYWORD_COUNT <= 32, "one bit per keyword");
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> bits{};
    for (int i = 0; i < KEYWORD_COUNT; ++i)
      bits[fold_case(static_cast<unsigned char>(keyword_names[i][0]))] |= uint32_t{1} << i;
    return bits;
  }();
  return table[fold_case(first)];
}

// The keywords of each length: bit i for keyword i.
uint32_t keywords_of_length(size_t length) {
  static const std::array<uint32_t, NAME_MAX_LENGTH + 1> table = [] {
    std::array<uint32_t, NAME_MAX_LENGTH + 1> bits{};
    for (int i = 0; i < KEYWORD_COUNT; ++i) {
      const size_t length = std::strlen(keyword_names[i]);
      if (length < bits.size()) bits[length] |= uint32_t{1} << i;
    }
    return bits;
  }();
  return length < table.size() ? table[length] : 0;
}

// Every word of the program passes here, so only the keywords with its first
// letter and its length are compared with it: mostly one or none.
int keyword_code(const char* text) {
  const uint32_t same_start = keywords_starting_with(static_cast<unsigned char>(text[0]));
  for (uint32_t candidates = same_start ? same_start & keywords_of_length(std::strlen(text)) : 0; candidates;
       candidates &= candidates - 1) {
    int i = __builtin_ctz(candidates);
    if (same_name(text, keyword_names[i])) return TOK_REM + i;
  }
  return TOK_IDENTIFIER;
}

int compound_code(int first, int second) {
  switch (first) {
    case TOK_ELSE:
      return second == TOK_IF ? TOK_ELSE_IF : 0;
    case TOK_END:
      switch (second) {
        case TOK_DEF: return TOK_END_DEF;
        case TOK_SUB: return TOK_END_SUB;
        case TOK_IF: return TOK_END_IF;
        case TOK_SELECT: return TOK_END_SELECT;
        default: return 0;
      }
    case TOK_DO:
      return second == TOK_WHILE ? TOK_DO_WHILE : second == TOK_UNTIL ? TOK_DO_UNTIL : 0;
    case TOK_LOOP:
      return second == TOK_WHILE ? TOK_LOOP_WHILE : second == TOK_UNTIL ? TOK_LOOP_UNTIL : 0;
    default:
      return 0;
  }
}

// After ELSE, END, DO or LOOP: joins the next word of the line when the two
// make a compound word, else leaves everything as it was.
int join_compound(CompileContext& cx, int keyword) {
  SourceFile& file = *cx.scanner.source;
  char* saved_position = file.position;
  int saved_reached_end = file.reached_end;
  int saved_in_comment = cx.scanner.in_block_comment;
  char saved_text[sizeof cx.scanner.token_text];
  std::memcpy(saved_text, cx.scanner.token_text, sizeof saved_text);

  int c = next_nonblank(cx.scanner);
  if (is_word_start(c) && scan_word(cx, c, false)) {
    int compound = compound_code(keyword, keyword_code(cx.scanner.token_text));
    if (compound) return compound;
  }
  file.position = saved_position;
  file.reached_end = saved_reached_end;
  cx.scanner.in_block_comment = saved_in_comment;
  std::memcpy(cx.scanner.token_text, saved_text, sizeof saved_text);
  return keyword;
}

int scan_identifier_or_keyword(CompileContext& cx, int first) {
  scan_word(cx, first, true);
  int code = keyword_code(cx.scanner.token_text);
  if (code == TOK_ELSE || code == TOK_END || code == TOK_DO || code == TOK_LOOP)
    return join_compound(cx, code);
  return code;
}

int digit_value(int c, int base) {
  int value = is_digit(c) ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
  return value < base ? value : -1;
}

// Digits of one base, underscores skipped; the digits go to token_text.
int scan_number(CompileContext& cx, int base, int first_digit) {
  int length = 0;
  if (first_digit >= 0) cx.scanner.token_text[length++] = static_cast<char>(first_digit);
  for (;;) {
    int c = next_char(cx.scanner);
    if (c == '_') continue;
    if (c < 0 || digit_value(c, base) < 0) break;
    if (length == NAME_MAX_LENGTH)
      compile_error_noting(cx, plain_note(limit_note("numbers", "digits")), "Number too long");
    cx.scanner.token_text[length++] = static_cast<char>(c);
  }
  cx.scanner.token_text[length] = '\0';
  unget_char(cx.scanner);

  // A value is one 16-bit word: up to 65535 in decimal (65535 is -1 as an
  // INTEGER) and up to 16 binary digits' worth in hexadecimal or binary.
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) {
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit_value(cx.scanner.token_text[i], base));
    if (value > 0xffff) compile_error(cx, "number out of range");
  }
  cx.scanner.token_value = static_cast<int32_t>(value);
  return TOK_NUMBER;
}

int escaped_char(int c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
}

// The character after a backslash; the end of the line leaves the backslash
// itself, and the line feed stays to end the literal.
int scan_escape(CompileContext& cx) {
  int c = raw_char(cx.scanner);
  if (c == '\n') unget_char(cx.scanner);
  if (c < 0 || c == '\n') return '\\';
  return escaped_char(c);
}

int scan_string(CompileContext& cx) {
  int length = 0;
  for (;;) {
    int c = raw_char(cx.scanner);
    if (c < 0 || c == '\n') compile_error(cx, "unterminated string");
    if (c == '"') break;
    if (c == '\\') c = scan_escape(cx);
    if (length == NAME_MAX_LENGTH)
      compile_error_noting(cx, plain_note(limit_note("strings", "characters")), "String too long");
    cx.scanner.token_text[length++] = static_cast<char>(c);
  }
  cx.scanner.token_text[length] = '\0';
  return TOK_STRING;
}

int scan_char_literal(CompileContext& cx) {
  int c = raw_char(cx.scanner);
  if (c < 0 || c == '\n') compile_error(cx, "Expecting a closing single quote");
  if (c == '\\') c = scan_escape(cx);
  if (raw_char(cx.scanner) != '\'') compile_error(cx, "Expecting a closing single quote");
  cx.scanner.token_text[0] = static_cast<char>(c);
  cx.scanner.token_text[1] = '\0';
  cx.scanner.token_value = c;
  return TOK_NUMBER;
}

int scan_two_char_operator(CompileContext& cx, int first) {
  int c = next_char(cx.scanner);
  if (first == '<') {
    if (c == '=') return TOK_LE;
    if (c == '>') return TOK_NE;
    if (c == '<') return TOK_SHL;
  } else {
    if (c == '=') return TOK_GE;
    if (c == '>') return TOK_SHR;
  }
  unget_char(cx.scanner);
  return first;
}

// The caret column at the end of a line: just past its last character, with
// or without a line feed.
int end_of_line_column(const SourceFile& file) {
  int length = static_cast<int>(std::strlen(file.line));
  if (length > 0 && file.line[length - 1] == '\n') --length;
  return length + 1;
}

int scan_token(CompileContext& cx) {
  if (!cx.scanner.source) return TOK_EOF;
  int c = next_nonblank(cx.scanner);
  SourceFile& file = *cx.scanner.source;
  if (c < 0) {
    cx.scanner.token_column = end_of_line_column(file);
    return TOK_EOL;
  }
  cx.scanner.token_column = static_cast<int>(file.position - file.line);
  if (c == '"') return scan_string(cx);
  if (c == '\'') return scan_char_literal(cx);
  if (c == '0') {
    int prefix = next_char(cx.scanner);
    if (prefix == 'x' || prefix == 'X') return scan_number(cx, 16, -1);
    if (prefix == 'b' || prefix == 'B') return scan_number(cx, 2, -1);
    unget_char(cx.scanner);
    return scan_number(cx, 10, c);
  }
  if (c == '<' || c == '>') return scan_two_char_operator(cx, c);
  if (is_digit(c)) return scan_number(cx, 10, c);
  if (is_word_start(c)) return scan_identifier_or_keyword(cx, c);
  return c;
}

}  // namespace

namespace {

// A new top of the include stack reading the text from begin to end.
void push_source(CompileContext& cx, const char* path, SourceFile* file, const char* begin, const char* end) {
  file->read_at = begin;
  file->text_end = end;
  file->path = source_name(cx, path);
  file->map_file = map_file(cx, file->path);
  file->position = file->line;
  file->next = cx.scanner.source;
  cx.scanner.source = file;
}

}  // namespace

// An included file's text is kept just after its record, as long as it is read.
Status open_source(CompileContext& cx, const char* path) {
  std::string text;
  const Status read = cx.read ? cx.read(path, text) : Status::failure("no reader");
  if (!read) return read;
  auto* file = tracked_new<SourceFile>(cx.arena, "FIL", text.size());
  char* stored = reinterpret_cast<char*>(file + 1);
  if (!text.empty()) std::memcpy(stored, text.data(), text.size());
  push_source(cx, path, file, stored, stored + text.size());
  return read;
}

void push_source_text(CompileContext& cx, const char* path, std::string_view text) {
  push_source(cx, path, tracked_new<SourceFile>(cx.arena, "FIL"), text.data(), text.data() + text.size());
}

int read_line(CompileContext& cx) {
  while (SourceFile* file = cx.scanner.source) {
    file->continues_line = file->line_continues;
    if (read_piece(*file)) {
      file->position = file->line;
      file->reached_end = 0;
      if (!file->continues_line) {
        // Line numbers travel as int in reports and maps; they never wrap.
        if (file->line_number == INT_MAX) fatal_error("too many lines in file '%s'", file->path);
        file->line_number++;
        file->piece_start = 0;
        file->comment_to_line_end = 0;
      } else {
        file->piece_start += LINE_CHARS_MAX;
        if (file->comment_to_line_end) end_of_line(*file);  // nothing in it is read
      }
      return 1;
    }
    // A comment never runs on into the file that included this one.
    if (cx.scanner.in_block_comment) report_open_comment(cx, *file);
    pop_source(cx);
  }
  return 0;
}

void comment_to_line_end(CompileContext& cx) {
  if (SourceFile* file = cx.scanner.source) file->comment_to_line_end = 1;
}

void close_sources(CompileContext& cx) {
  while (cx.scanner.source) pop_source(cx);
}

void free_source_names(CompileContext& cx) {
  while (SourceName* name = cx.scanner.source_names) {
    cx.scanner.source_names = name->next;
    tracked_free(name);
  }
  cx.scanner.source_name_index.release();
}

SourcePosition current_position(const Scanner& scanner) {
  const SourceFile* file = scanner.source;
  if (!file) return {nullptr, 0, 0};
  return {file->path, file->line_number, file->piece_start + character_column(file->line, scanner.statement_column)};
}

int raw_char(Scanner& scanner) {
  SourceFile* file = scanner.source;
  if (!file) return -1;
  unsigned char c = static_cast<unsigned char>(*file->position);
  file->reached_end = c == '\0';
  if (c == '\0') return -1;
  file->position++;
  return c;
}

int next_char(Scanner& scanner) {
  SourceFile* file = scanner.source;
  if (!file) return -1;
  if (scanner.in_block_comment) {
    if (!skip_block_comment(*file)) return end_of_line(*file);
    scanner.in_block_comment = 0;
  }
  for (;;) {
    int c = raw_char(scanner);
    if (c != '/') return c;
    int after = raw_char(scanner);
    if (after == '/') {
      file->comment_to_line_end = 1;
      return end_of_line(*file);
    }
    if (after == '*') {
      int opening_column = static_cast<int>(file->position - file->line) - 1;
      if (skip_block_comment(*file)) continue;
      remember_comment_start(*file, opening_column);
      scanner.in_block_comment = 1;
      return end_of_line(*file);
    }
    if (after >= 0) file->position--;
    file->reached_end = 0;
    return '/';
  }
}

int next_nonblank(Scanner& scanner) {
  // Blanks start no comment: a run of them is passed over where it stands.
  SourceFile* file = scanner.source;
  if (file && !scanner.in_block_comment) {
    char* at = file->position;
    while (is_blank(static_cast<unsigned char>(*at))) ++at;
    if (at != file->position) {
      file->position = at;
      file->reached_end = 0;
    }
  }
  int c;
  do c = next_char(scanner);
  while (is_blank(c));
  return c;
}

void unget_char(Scanner& scanner) {
  SourceFile* file = scanner.source;
  // Without an open file there is no position to report.
  if (!file) fatal_error("internal error");
  if (!file->reached_end && file->position > file->line) file->position--;
}

int next_token(CompileContext& cx) {
  if (int token = cx.scanner.pushed_token) {
    cx.scanner.pushed_token = 0;
    return token;
  }
  cx.scanner.token_end_column = 0;
  int token = scan_token(cx);
  if (token != TOK_EOL && token != TOK_EOF && cx.scanner.source)
    cx.scanner.token_end_column = static_cast<int>(cx.scanner.source->position - cx.scanner.source->line) + 1;
  return token;
}

void push_back_token(CompileContext& cx, int token) { cx.scanner.pushed_token = token; }

void expect_token(CompileContext& cx, int expected) { check_token(cx, next_token(cx), expected); }

void check_token(CompileContext& cx, int found, int expected) {
  if (found == expected) return;
  std::string expected_name = token_name(expected);
  compile_error(cx, "Expecting '%s', found '%s'", expected_name.c_str(), token_name(found).c_str());
}

std::string token_name(int token) {
  if (token == TOK_NONE) return "<NONE>";
  if (token >= TOK_REM && token < TOK_REM + KEYWORD_COUNT) return keyword_names[token - TOK_REM];
  if (token >= TOK_ELSE_IF && token <= TOK_EOF) return class_names[token - TOK_ELSE_IF];
  return std::string("'") + static_cast<char>(token) + "'";
}

std::vector<std::string> statement_keywords() {
  static const int starters[] = {TOK_REM,  TOK_OPTION, TOK_DEF,   TOK_SUB,     TOK_DIM,   TOK_LET,
                                 TOK_IF,   TOK_ELSE,   TOK_END,   TOK_SELECT,  TOK_CASE,  TOK_FOR,
                                 TOK_NEXT, TOK_DO,     TOK_LOOP,  TOK_GOTO,    TOK_CALL,  TOK_STOP,
                                 TOK_PRINT, TOK_DISPLAY, TOK_INPUT, TOK_INCLUDE,
                                 // "ENDIF" is one edit from "END IF".
                                 TOK_ELSE_IF, TOK_END_IF, TOK_END_SELECT, TOK_END_SUB, TOK_END_DEF};
  std::vector<std::string> names;
  for (int token : starters) names.push_back(token_name(token));
  return names;
}
