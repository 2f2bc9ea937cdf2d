/*
 * Gathers declarations, functions and uses into lists while the program is compiled, then writes
 * them out as text. Symbols, functions and files refer to one another by position in their lists,
 * so entries are added at the end and not moved. cx.map_scope holds the index of the function
 * being compiled, or -1 outside one: map_function_begun sets it, names mapped afterwards take it
 * as their scope, and map_function_ended completes the entry and resets it. Uses are kept apart as
 * plain numbers until symbol_map_text groups them or attach_uses turns them into spans.
 */
#include "symbol_map.h"

#include <algorithm>
#include <utility>

#include "context.h"
#include "diag.h"
#include "frame.h"
#include "map_text.h"
#include "scanner.h"
#include "statements.h"
#include "symbols.h"

namespace {

// An array answers with its element's type and a function with its result's; a function without a
// result recurses into null and gives the empty string.
const char* type_name(const TypeInfo* type) {
  if (!type) return "";
  switch (type->kind) {
    case TYPE_INTEGER: return "INTEGER";
    case TYPE_BYTE: return "BYTE";
    case TYPE_STRING: return "STRING";
    case TYPE_ARRAY: return type_name(type->inner);
    case TYPE_FUNCTION: return type_name(type->inner);
  }
  return "";
}


int file_index(const SymbolTableInfo& symbols, const std::string& name) {
  auto found = std::find(symbols.files.begin(), symbols.files.end(), name);
  return found == symbols.files.end() ? 0 : static_cast<int>(found - symbols.files.begin());
}

const char* kind_word(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::VARIABLE: return "variable";
    case SymbolKind::ARRAY: return "array";
    case SymbolKind::CONSTANT: return "constant";
    case SymbolKind::LABEL: return "label";
    case SymbolKind::PARAMETER: return "parameter";
    case SymbolKind::SUB: return "sub";
    case SymbolKind::FUNCTION: return "function";
  }
  return "variable";
}

// The indexes of the uses grouped by symbol, in symbol order, each symbol's
// in the order they were met (a counting sort).
std::vector<int> uses_by_symbol(const std::vector<MappedUse>& uses, size_t symbol_count) {
  // Counts go one slot above their symbol, so the running sum leaves next[s] at the first place of
  // symbol s. With uses of symbols 1, 0, 1 the counts 0, 1, 2 sum to 0, 1, 3, and the order
  // becomes 1, 0, 2.
  std::vector<int> next(symbol_count + 1, 0);
  for (const MappedUse& use : uses) ++next[use.symbol + 1];
  for (size_t i = 1; i <= symbol_count; ++i) next[i] += next[i - 1];
  std::vector<int> order(uses.size());
  for (size_t i = 0; i < uses.size(); ++i) order[next[uses[i].symbol]++] = static_cast<int>(i);
  return order;
}

// The type as the map writes it: in lower case, "-" for none.
void add_type_word(MapLine& line, const std::string& type) {
  std::string word = type.empty() ? " -" : " ";
  // Plain letter arithmetic: it holds for the capitals that type_name returns, but a digit or
  // space in a type word would come out as another character.
  for (char c : type) word += static_cast<char>(c - 'A' + 'a');
  line.word(word);
}

// STORAGE and WHERE of a symbol line.
void add_storage(MapLine& line, const SymbolInfo& symbol) {
  if (symbol.kind == SymbolKind::CONSTANT) {
    line.word(" value").number(symbol.value);
  } else if (symbol.kind == SymbolKind::LABEL) {
    line.word(" code").hex(static_cast<unsigned>(symbol.address), 4);
  } else if (symbol.kind == SymbolKind::SUB || symbol.kind == SymbolKind::FUNCTION) {
    // For a routine the address is its index among the function lines, not a code offset.
    line.word(" function").number(symbol.address);
  } else {
    line.word(symbol.global_storage ? " global" : " frame").number(symbol.address);
  }
}

// The last token's columns in characters; end_column stays 0 when the token
// has no end (the end of the line). Columns count from the start of the
// file's line, also in a later piece of a long line.
void token_columns(const Scanner& scanner, const SourceFile& file, int& column, int& end_column) {
  column = file.piece_start + character_column(file.line, scanner.token_column);
  if (scanner.token_end_column > scanner.token_column)
    end_column = file.piece_start + character_column(file.line, scanner.token_end_column);
}

}  // namespace

SourceSpan token_span(const Scanner& scanner) {
  SourceSpan span;
  const SourceFile* file = scanner.source;
  if (!file) return span;
  span.file = file->path;
  span.line = file->line_number;
  token_columns(scanner, *file, span.column, span.end_column);
  return span;
}

int map_symbol(CompileContext& cx, Symbol* symbol, SymbolKind kind, const SourceSpan& declared) {
  SymbolInfo info;
  info.name = symbol->name;
  info.kind = kind;
  const TypeInfo* type = symbol->type;
  info.type = type_name(type);
  if (type && type->kind == TYPE_ARRAY) {
    // An array parameter keeps the kind PARAMETER, because map_function_ended finds parameters by
    // that kind; its dimensions are still recorded.
    if (kind == SymbolKind::VARIABLE) info.kind = SymbolKind::ARRAY;
    info.dim1 = type->dim1;
    info.dim2 = type->dim2;
  }
  if (kind == SymbolKind::SUB) info.type.clear();
  info.value = symbol->value;
  const bool routine = kind == SymbolKind::SUB || kind == SymbolKind::FUNCTION;
  // Routines belong to no scope, and their address is taken from map_scope, so map_function_begun
  // must run before the routine itself is mapped.
  info.scope = routine ? -1 : cx.map_scope;
  info.global_storage = info.scope < 0 && kind != SymbolKind::CONSTANT && !routine;
  info.address = routine ? cx.map_scope : symbol->address;
  info.declared = declared;
  cx.symbol_info.symbols.push_back(std::move(info));
  // Taken after the push, the size is the new index plus one; that leaves 0 in a record to mean a
  // name that is not mapped.
  symbol->map_index = static_cast<int>(cx.symbol_info.symbols.size());
  return symbol->map_index - 1;
}

int map_label(CompileContext& cx, Label* label, const SourceSpan& declared) {
  SymbolInfo info;
  info.name = label->name;
  info.kind = SymbolKind::LABEL;
  // Scope 0 is the main code's entry in the function list, whereas variables declared in main code
  // keep -1 and print as a dash.
  info.scope = cx.map_scope < 0 ? 0 : cx.map_scope;  // the main code's labels are its own
  info.declared = declared;
  cx.symbol_info.symbols.push_back(std::move(info));
  label->map_index = static_cast<int>(cx.symbol_info.symbols.size());
  return label->map_index - 1;
}

void map_use(CompileContext& cx, int map_index) {
  if (map_index <= 0) return;
  MappedUse use{map_index - 1, -1, 0, 0, 0};
  if (const SourceFile* file = cx.scanner.source) {
    use.file = file->map_file;
    use.line = file->line_number;
    token_columns(cx.scanner, *file, use.column, use.end_column);
  }
  cx.symbol_uses.push_back(use);
}

void map_function_begun(CompileContext& cx, const char* name, bool returns_value, int code_start,
                        const SourceSpan& declared) {
  FunctionInfo function;
  function.name = name;
  function.returns_value = returns_value;
  function.code_start = code_start;
  function.declared = declared;
  cx.symbol_info.functions.push_back(std::move(function));
  // The main code's entry must already stand at index 0, or the first routine would take its place
  // and be written as main.
  cx.map_scope = static_cast<int>(cx.symbol_info.functions.size()) - 1;
}

void map_function_ended(CompileContext& cx, int code_end, int param_count) {
  // Must run while cx.scopes still holds this function's frame, and before another function is
  // begun, since the entry is taken from the end of the list.
  FunctionInfo& function = cx.symbol_info.functions.back();
  function.code_end = code_end;
  function.frame_words = cx.scopes.frame_words;
  for (size_t i = 0; i < cx.symbol_info.symbols.size(); ++i) {
    SymbolInfo& symbol = cx.symbol_info.symbols[i];
    if (symbol.scope != cx.map_scope || symbol.kind != SymbolKind::PARAMETER) continue;
    // Until now the address held the parameter's number; the offset also depends on how many
    // parameters there are, which is passed in only here.
    symbol.address = parameter_offset(symbol.address, param_count);
    function.parameters.push_back(static_cast<int>(i));
  }
  // Reset last, because the loop above selects parameters by this scope.
  cx.map_scope = -1;
}

void map_main_code(CompileContext& cx, int code_start, int code_end) {
  FunctionInfo& main = cx.symbol_info.functions.front();
  main.code_start = code_start;
  main.code_end = code_end;
}

void reserve_symbol_map(CompileContext& cx, size_t source_size) {
  constexpr size_t ROOM_MAX = 16384;  // a larger program's map grows as it must
  // Guesses one name per 16 bytes of source and one use per 8, so 32000 bytes reserve 2000 names
  // and 4000 uses; the caps are 16384 and 65536.
  cx.symbol_info.symbols.reserve(std::min(source_size / 16, ROOM_MAX));
  cx.symbol_uses.reserve(std::min(source_size / 8, 4 * ROOM_MAX));
}

int map_file(CompileContext& cx, const char* path) {
  std::vector<std::string>& files = cx.symbol_info.files;
  auto found = std::find(files.begin(), files.end(), path);
  // A path opened again keeps its first index.
  if (found != files.end()) return static_cast<int>(found - files.begin());
  files.push_back(path);
  return static_cast<int>(files.size()) - 1;
}

// Appends to the lists already there, so a second call with the same uses would record them twice.
void attach_uses(SymbolTableInfo& symbols, const std::vector<MappedUse>& uses) {
  for (const MappedUse& use : uses) {
    SourceSpan span;
    if (use.file >= 0) span.file = symbols.files[use.file];
    span.line = use.line;
    span.column = use.column;
    span.end_column = use.end_column;
    symbols.symbols[use.symbol].uses.push_back(span);
  }
}

std::string symbol_map_text(const SymbolTableInfo& symbols, const std::vector<MappedUse>& uses,
                            const std::string& image) {
  std::string out = "zorvbasic symbol map 1\n";
  // About what a line of each kind takes, so the text is seldom moved as it grows.
  out.reserve(64 * (symbols.functions.size() + symbols.symbols.size()) + 24 * uses.size());
  append_image_line(out, image);
  for (size_t i = 0; i < symbols.files.size(); ++i) {
    out += "file ";
    append_decimal(out, static_cast<long>(i));
    out += ' ';
    append_escaped_name(out, symbols.files[i]);
    out += '\n';
  }
  for (size_t i = 0; i < symbols.functions.size(); ++i) {
    const FunctionInfo& function = symbols.functions[i];
    MapLine line(out);
    line.word("function").number(static_cast<long>(i));
    line.word(i == 0 ? " main" : function.returns_value ? " function" : " sub");
    line.hex(static_cast<unsigned>(function.code_start), 4).hex(static_cast<unsigned>(function.code_end), 4);
    line.number(function.frame_words).number(file_index(symbols, function.declared.file));
    line.number(std::max(function.declared.line, 1));
    // A dash keeps the name field filled where a function has no name.
    line.word(" ").word(function.name.empty() ? "-" : function.name);
    line.end();
  }
  for (size_t i = 0; i < symbols.symbols.size(); ++i) {
    const SymbolInfo& symbol = symbols.symbols[i];
    MapLine line(out);
    line.word("symbol").number(static_cast<long>(i));
    if (symbol.scope < 0) line.word(" -");
    else line.number(symbol.scope);
    line.word(" ").word(kind_word(symbol.kind));
    add_type_word(line, symbol.type);
    line.number(symbol.dim1).number(symbol.dim2);
    add_storage(line, symbol);
    line.number(file_index(symbols, symbol.declared.file)).number(symbol.declared.line).number(symbol.declared.column);
    line.word(" ").word(symbol.name);
    line.end();
  }
  for (int index : uses_by_symbol(uses, symbols.symbols.size())) {
    const MappedUse& use = uses[index];
    MapLine line(out);
    line.word("use").number(use.symbol).number(use.file < 0 ? 0 : use.file).number(use.line);
    line.number(use.column).number(use.end_column);
    line.end();
  }
  return out;
}
