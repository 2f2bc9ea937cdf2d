// The record of one compilation, a holder of its parts: the arena its records
// live in (tracked.h), the scanner (scanner.h), the types and scopes, the
// block stack (statements.h), the code buffer (code.h), the image being built
// and the maps gathered beside it. One CompileContext lives for one call of
// compile_source; nothing in it survives that call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "code.h"
#include "compiler.h"
#include "image.h"
#include "line_map.h"
#include "statements.h"
#include "symbol_map.h"
#include "symbols.h"
#include "tracked.h"

struct CompileContext {
  Arena arena;          // every tracked record of this compilation
  SourceReader read;    // how source files are read

  Scanner scanner;

  // The five predefined types; never released.
  TypeInfo type_integer;
  TypeInfo type_integer_array;
  TypeInfo type_byte;
  TypeInfo type_byte_array;
  TypeInfo type_string;
  TypeName* type_names;       // "INTEGER", "BYTE", "STRING", in this order
  TypeName* type_names_tail;

  StringLiteral* strings;     // the literal pool, newest first
  NameIndex<StringLiteral, NameMatch::EXACT> string_index;  // of the pool; slots "STR"
  StringLiteral* strings_waiting;  // referenced by the code buffer, no address yet

  Scopes scopes;
  BlockStack blocks;

  CodeBuffer code;
  ImageWriter image;
  LineMarks line_map;  // filled as statements are compiled, written beside the image at the end
  SymbolTableInfo symbol_info;  // the symbol map, gathered as statements are compiled
  std::vector<MappedUse> symbol_uses;  // its uses, in the order they are met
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
