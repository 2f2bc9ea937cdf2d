// The symbol map: every name the program declares (variables, arrays,
// constants, labels, parameters, SUBs and FUNCTIONs), where it is declared
// and every place it is used, gathered as the statements are compiled, and
// written beside the image as NAME.sym for tools (format: docs/formats.md).
#pragma once

#include <string>
#include <vector>

#include "compiler.h"

struct CompileContext;
struct Label;
struct Scanner;
struct Symbol;
struct TypeInfo;

// Where the last token stands: the file being read, its line, and the
// token's columns in characters.
SourceSpan token_span(const Scanner& scanner);

// A use of a mapped name as the compiler gathers it: a program uses its
// names many times, so a use is kept in numbers (the file by its index in
// SymbolTableInfo::files, -1 for none) and becomes a SourceSpan only for a
// caller that wants the uses of CompileResult::symbols.
struct MappedUse {
  int symbol;  // index in SymbolTableInfo::symbols
  int file;
  int line;
  int column;
  int end_column;
};

// Adds a declared name to the map and ties the compiler's record to it;
// returns its index in the map.
int map_symbol(CompileContext& cx, Symbol* symbol, SymbolKind kind, const SourceSpan& declared);
int map_label(CompileContext& cx, Label* label, const SourceSpan& declared);
// The name of the record is used at the last token (nothing for the kit's own names).
void map_use(CompileContext& cx, int map_index);
// A SUB or FUNCTION begins: the names mapped until its end are its own.
void map_function_begun(CompileContext& cx, const char* name, bool returns_value, int code_start,
                        const SourceSpan& declared);
// Its code ends at code_end; its parameters, numbered 1 to param_count as
// the compiler holds them, get the frame offsets the machine takes.
void map_function_ended(CompileContext& cx, int code_end, int param_count);
void map_main_code(CompileContext& cx, int code_start, int code_end);
// Room for the names and uses a source of source_size bytes may map, so
// that the map does not move as it grows (a name takes a few characters of
// source at least; room never used costs only address space).
void reserve_symbol_map(CompileContext& cx, size_t source_size);
// A source file opened: the map names files by their index, which this returns.
int map_file(CompileContext& cx, const char* path);

// The text of NAME.sym for the finished image, the uses in the order they were met.
std::string symbol_map_text(const SymbolTableInfo& symbols, const std::vector<MappedUse>& uses,
                            const std::string& image);
// Gives every symbol its uses as SourceSpans, in the order they were met.
void attach_uses(SymbolTableInfo& symbols, const std::vector<MappedUse>& uses);
