// The symbol map: every name the program declares (variables, arrays,
// constants, labels, parameters, SUBs and FUNCTIONs), where it is declared
// and every place it is used, gathered as the statements are compiled, and
// written beside the image as NAME.sym for tools (format: docs/formats.md).
#pragma once

#include <string>

#include "compiler.h"

struct CompileContext;
struct Label;
struct Scanner;
struct Symbol;
struct TypeInfo;

// Where the last token stands: the file being read, its line, and the
// token's columns in characters.
SourceSpan token_span(const Scanner& scanner);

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
// A source file opened: the map names files by their index.
void map_file(CompileContext& cx, const char* path);

// The text of NAME.sym for the finished image.
std::string symbol_map_text(const SymbolTableInfo& symbols, const std::string& image);
