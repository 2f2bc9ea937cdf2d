// The record of one compilation and the tracked allocator that owns every
// dynamic object a compilation creates. One CompileContext lives for one call
// of compile_file; nothing in it survives that call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#include "image.h"
#include "line_map.h"
#include "statements.h"
#include "symbols.h"

struct SourceFile;

// Fixed sizes that define the bytecode format and the language.
constexpr int CODE_BUFFER_SIZE = 32768;  // bytes of code per function
constexpr int DATA_WORDS_MAX = 32768;    // words of the global variable area
constexpr int NAME_MAX_LENGTH = 32;      // identifiers and string literals
constexpr int BLOCK_DEPTH_MAX = 10;      // nested IF, SELECT, FOR and DO

struct CompileContext {
  // Scanner state.
  SourceFile* source;  // top of the include stack, null when no file is open
  int pushed_token;    // one token of push-back, 0 for none
  int token_column;    // caret column: just after the first character of the last token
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
  Label* labels;              // labels of the function being compiled, newest first
  Symbol* current_function;   // null in main code
  TypeInfo* current_signature;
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
  LineMap line_map;  // filled as statements are compiled, written beside the image at the end
  FILE* output;
  int listing;
  int heap_given;
};

// Sets up a zeroed record for a compilation: the predefined types, the empty
// block stack and the empty code buffer.
void init_context(CompileContext& cx, int listing);

// Tracked allocations: every block is on one process-wide list so that a
// failed compilation can release everything at once, and a successful one
// can report what its owners forgot to free.
void* tracked_alloc(const char* tag, size_t size);
void tracked_free(void* block);
void tracked_free_all();
void tracked_report();
long tracked_bytes();

// A zeroed record of type T from the tracked allocator, with `extra` bytes
// after it (used for names and texts stored with their record). Records must
// be trivially destructible, since tracked_free_all releases them unseen.
template <class T>
T* tracked_new(const char* tag, size_t extra = 0) {
  static_assert(std::is_trivially_destructible<T>::value, "tracked records are released unseen");
  void* block = tracked_alloc(tag, sizeof(T) + extra);
  T* record = new (block) T();
  if (extra > 0) static_cast<char*>(block)[sizeof(T)] = '\0';
  return record;
}

// The bytes allocated just after a record made by tracked_new.
template <class T>
char* trailing_text(T* record) {
  return reinterpret_cast<char*>(record + 1);
}
