// Source input and scanner: the include stack of open files, line reading in
// pieces of 127 characters, comments, and the tokens of the language.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "name_index.h"
#include "status.h"
#include <vector>

struct CompileContext;

// Single characters stand for themselves (1 to 255); the rest are below.
enum TokenCode : int {
  TOK_NONE = 0,
  // Keywords, in the order of the keyword table.
  TOK_REM = 0x100,
  TOK_OPTION,
  TOK_DEF,
  TOK_SUB,
  TOK_DIM,
  TOK_AS,
  TOK_LET,
  TOK_IF,
  TOK_THEN,
  TOK_ELSE,
  TOK_END,
  TOK_SELECT,
  TOK_CASE,
  TOK_FOR,
  TOK_TO,
  TOK_STEP,
  TOK_NEXT,
  TOK_DO,
  TOK_WHILE,
  TOK_UNTIL,
  TOK_LOOP,
  TOK_GOTO,
  TOK_CALL,
  TOK_MOD,
  TOK_AND,
  TOK_OR,
  TOK_NOT,
  TOK_STOP,
  TOK_PRINT,
  TOK_DISPLAY,
  TOK_INPUT,
  TOK_INCLUDE,
  // Compound words, two-character operators and token classes.
  TOK_ELSE_IF = 0x120,
  TOK_END_DEF,
  TOK_END_SUB,
  TOK_END_IF,
  TOK_END_SELECT,
  TOK_DO_WHILE,
  TOK_DO_UNTIL,
  TOK_LOOP_WHILE,
  TOK_LOOP_UNTIL,
  TOK_LE,
  TOK_NE,
  TOK_GE,
  TOK_SHL,
  TOK_SHR,
  TOK_IDENTIFIER,
  TOK_NUMBER,
  TOK_STRING,
  TOK_EOL,
  TOK_EOF,
};

// Room for 127 characters, the line feed that ends a line of that length,
// and the terminating zero.
constexpr int LINE_CHARS_MAX = 127;

// One open source file of the include stack (tracked, tag "FIL").
struct SourceFile {
  SourceFile* next;  // the file that included this one; null for the main source
  const char* read_at;   // the next character of the file's text to read into line
  const char* text_end;  // the end of the text: an included file's is stored just after the record
  char line[LINE_CHARS_MAX + 2];
  char* position;    // next character to read in line
  int line_number;    // the file's own line: the pieces of a long line share it
  int reached_end;   // the last character read was the end of the line
  // A line longer than LINE_CHARS_MAX comes in pieces:
  int line_continues;       // the next piece belongs to this piece's line
  int continues_line;       // this piece continues the line of the one before
  int piece_start;          // characters of the line before this piece
  int comment_to_line_end;  // a REM or "//" began in this line: later pieces are comment
  // Where the block comment still open began, for the report when the file ends in it.
  int comment_line_number;
  int comment_piece_start;
  int comment_column;       // caret column of the "/*" in comment_line
  char comment_line[LINE_CHARS_MAX + 2];
  const char* path;  // a SourceName's
  int map_file;      // the index of path among the symbol map's files
};

// The name of a file opened in this compilation, kept until its end, so that
// a report can name a file already closed (tracked, tag "FIL"; the path is
// stored just after the record). Each name is kept once.
struct SourceName {
  SourceName* next;
  const char* path;
};
inline const char* index_key(const SourceName& name) { return name.path; }

// Where a statement stands, for a report that points back at it.
struct SourcePosition {
  const char* path;  // null when no file was open
  int line;
  int column;        // of the statement's first word, in characters from 1; 0: unknown
};

constexpr int NAME_MAX_LENGTH = 32;  // identifiers and string literals

// The scanner's part of a compilation: the include stack, the files met, and
// the last token.
struct Scanner {
  SourceFile* source;  // top of the include stack, null when no file is open
  SourceName* source_names;  // every file opened, newest first
  NameIndex<SourceName, NameMatch::EXACT> source_name_index;  // slots tracked as "FIL"
  int pushed_token;    // one token of push-back, 0 for none
  int token_column;    // caret column: just after the first character of the last token
  int statement_column;  // token_column of the first word of the statement being compiled
  int token_end_column;  // byte column just past the last token; 0 while a token is scanned
  char token_text[NAME_MAX_LENGTH + 1];
  int token_value;
  int in_block_comment;
};

// Reads path through the compilation's reader and pushes it on the include
// stack; a failure carries the reader's reason.
Status open_source(CompileContext& cx, const char* path);
// Pushes a text already read, as the file path. The text is read where it
// stands (a whole program is not copied), so it must stay until the
// compilation ends.
void push_source_text(CompileContext& cx, const char* path, std::string_view text);
// Reads the next line (popping exhausted files); 0 when no file is left.
int read_line(CompileContext& cx);
void close_sources(CompileContext& cx);
// REM: the rest of the line is comment, including the pieces of a long line
// that follow this one.
void comment_to_line_end(CompileContext& cx);
void free_source_names(CompileContext& cx);
// The file and line being read, and the column of the statement's first word.
SourcePosition current_position(const Scanner& scanner);

int next_token(CompileContext& cx);
void push_back_token(CompileContext& cx, int token);
void expect_token(CompileContext& cx, int expected);
void check_token(CompileContext& cx, int found, int expected);
// Display name of a token code, as messages show it.
std::string token_name(int token);
// The keywords a statement may begin with, for "did you mean".
std::vector<std::string> statement_keywords();

// Character level: -1 at the end of the line.
int raw_char(Scanner& scanner);
int next_char(Scanner& scanner);   // comments removed
int next_nonblank(Scanner& scanner);
void unget_char(Scanner& scanner);
