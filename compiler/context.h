// The record of one compilation. One CompileContext lives for one call of
// compile_source; nothing in it survives that call. The dynamic objects it
// refers to come from its own arena (tracked.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler.h"
#include "image.h"
#include "line_map.h"
#include "statements.h"
#include "symbols.h"
#include "tracked.h"

struct SourceFile;
struct SourceName;

// Fixed sizes that define the bytecode format and the language.
constexpr int CODE_BUFFER_SIZE = 32768;  // bytes of code per function
constexpr int DATA_WORDS_MAX = 32768;    // words of the global variable area
constexpr int NAME_MAX_LENGTH = 32;      // identifiers and string literals
constexpr int BLOCK_DEPTH_MAX = 10;      // nested IF, SELECT, FOR and DO

struct CompileContext {
  Arena arena;          // every tracked record of this compilation
  SourceReader read;    // how source files are read

  // Scanner state.
  SourceFile* source;  // top of the include stack, null when no file is open
  SourceName* source_names;  // every file opened, newest first
  NameIndex<SourceName, NameMatch::EXACT> source_name_index;  // slots tracked as "FIL"
  int pushed_token;    // one token of push-back, 0 for none
  int token_column;    // caret column: just after the first character of the last token
  int token_end_column;  // byte column just past the last token; 0 while a token is scanned
  char token_text[NAME_MAX_LENGTH + 1];
  int token_value;
  int in_block_comment;

  // The five predefined types; never released.
  TypeInfo type_integer;
  TypeInfo type_integer_array;
  TypeInfo type_byte;
  TypeInfo type_byte_array;
  TypeInfo type_string;
  TypeName* type_names;       // "INTEGER", "BYTE", "STRING", in this order
  TypeName* type_names_tail;

  SymbolTable globals;
  StringLiteral* strings;     // the literal pool, newest first
  NameIndex<StringLiteral, NameMatch::EXACT> string_index;  // of the pool; slots "STR"
  StringLiteral* strings_waiting;  // referenced by the code buffer, no address yet
  Label* labels;              // labels of the function being compiled, newest first
  NameIndex<Label, NameMatch::IGNORING_CASE> label_index;  // of labels; slots "LBL"
  Symbol* current_function;   // null in main code
  TypeInfo* current_signature;
  SourcePosition function_opened;  // the DEF or SUB line of current_function
  SymbolTable locals;
  int frame_words;

  // Block stack: block_top is the index of the top record, -1 when the stack
  // is empty; block_limit is the number of records.
  BlockRecord blocks[BLOCK_DEPTH_MAX];
  int block_top;
  int block_limit;

  // Bytes of code and string texts written to the image so far. Kept wider
  // than the 16 bits of an image address so that passing 0x8000 can be seen.
  int image_offset;
  uint8_t code[CODE_BUFFER_SIZE];
  uint16_t data_words;
  int16_t data[DATA_WORDS_MAX];
  uint8_t* code_next;
  uint8_t* code_end;

  ImageHeader header;
  LineMarks line_map;  // filled as statements are compiled, written beside the image at the end
  std::string image;  // the image as built; written with its map once complete
  SymbolTableInfo symbol_info;  // the symbol map, gathered as statements are compiled
  int map_scope;                // the function index of the names mapped now; -1: the globals
  SourceSpan declarator_span;   // the name of the last declarator
  int listing;
  std::string listing_text;  // the listing as far as the compilation came
  std::string size_report;
  int heap_given;
};

// Sets up a zeroed record for a compilation: the predefined types, the empty
// block stack and the empty code buffer.
void init_context(CompileContext& cx, int listing);
