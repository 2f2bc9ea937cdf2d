/*
 * Answers an editor's questions about a place in an open document: definition, references, hover,
 * completion, signature help and the outline. A query brings the document, the cursor, the
 * finished compile analyses and the runtime's routines and constants; nothing but the compiled
 * regexes is kept between queries. The position queries first check that the cursor lies in the
 * text, then read the word or the open call there and match it against the recorded symbols.
 * Compiler spans count lines and byte columns from 1 while the document counts from 0, so rows and
 * columns shift by one wherever the two meet. A query that finds nothing gives null or an empty
 * list.
 */
#include "navigation.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <tuple>

namespace lsp {

namespace {

// LSP's symbol and completion item kinds.
constexpr int SYMBOL_FUNCTION = 12;
constexpr int SYMBOL_VARIABLE = 13;
constexpr int SYMBOL_CONSTANT = 14;
constexpr int SYMBOL_KEY = 20;
constexpr int SYMBOL_ARRAY = 18;
// Completion items have a numbering of their own: 14 is a constant among the symbols above but a
// keyword here, so the two groups must not be mixed.
constexpr int ITEM_FUNCTION = 3;
constexpr int ITEM_VARIABLE = 6;
constexpr int ITEM_KEYWORD = 14;
constexpr int ITEM_REFERENCE = 18;
constexpr int ITEM_CONSTANT = 21;

// Compares byte by byte with letter case ignored. The casts matter because toupper is undefined
// for a negative char, which a UTF-8 byte can be.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Only the span's side is normalized here, so `path` must already be a normal path. A span without
// a file belongs to no document.
bool in_file(const SourceSpan& span, const std::string& path) {
  return !span.file.empty() && normal_path(span.file) == path;
}

// The name under the cursor or just before it: [start, end) byte columns, 0-based.
bool word_at(const std::string& line, int column, int& start, int& end) {
  const int length = static_cast<int>(line.size());
  int at = std::min(column, length);
  // A cursor just behind a name still means that name: at column 5 of `PRINT X` the byte is a
  // blank, so `at` steps back to the T and the result is [0, 5).
  if ((at == length || !is_name_char(line[static_cast<size_t>(at)])) && at > 0 &&
      is_name_char(line[static_cast<size_t>(at) - 1]))
    --at;
  // Also catches the empty line, where `at` and `length` are both 0 and there is no byte to look
  // at.
  if (at >= length || !is_name_char(line[static_cast<size_t>(at)])) return false;
  start = at;
  while (start > 0 && is_name_char(line[static_cast<size_t>(start) - 1])) --start;
  end = at;
  while (end < length && is_name_char(line[static_cast<size_t>(end)])) ++end;
  return true;
}

// Whether the span of `name` holds the 1-based line and 0-based byte column.
bool span_holds(const SourceSpan& span, const std::string& name, const std::string& path, int line, int column) {
  if (span.line != line || !in_file(span, path)) return false;
  // Turns the 1-based column into a 0-based one. Without a recorded end column the name's length
  // stands in, and both ends count: a three-letter name at column 5 holds columns 4 to 7.
  const int first = span.column - 1;
  const int end = span.end_column > 0 ? span.end_column - 1 : first + static_cast<int>(name.size());
  return column >= first && column <= end;
}

// The line of the END SUB or END DEF that closes a definition opened at `line` (0-based).
int end_line_of(const Document& document, int line) {
  // Static, so the pattern is built once. The \b keeps a longer word such as SUBTOTAL after END
  // from closing a definition.
  static const std::regex end_of_definition(R"(^\s*END\s+(SUB|DEF)\b)", std::regex::icase);
  for (int row = line + 1; row < document.line_count(); ++row)
    if (std::regex_search(document.line_text(row), end_of_definition)) return row;
  // A definition with no closing line reaches to the document's last line, so a SUB still being
  // typed already holds the lines below it.
  return document.line_count() - 1;
}

// The function (its index; 0 the main code) whose definition holds the 0-based line.
int function_at(const Analysis& analysis, const Document& document, const std::string& path, int line) {
  const std::vector<FunctionInfo>& functions = analysis.symbols.functions;
  // Starts at 1 because index 0 stands for the main code, which is the answer when no definition
  // holds the line.
  for (size_t index = 1; index < functions.size(); ++index) {
    const SourceSpan& declared = functions[index].declared;
    if (!in_file(declared, path)) continue;
    if (line >= declared.line - 1 && line <= end_line_of(document, declared.line - 1))
      return static_cast<int>(index);
  }
  return 0;
}

// Scope -1 is visible from everywhere; any other scope only from the function with that index. A
// symbol of scope 0 is therefore seen in the main code but not inside function 2.
bool in_scope(const SymbolInfo& symbol, int function) {
  return symbol.scope == -1 || symbol.scope == function || (function == 0 && symbol.scope == 0);
}

// Both pointers are null when nothing was found. They point into the query's analyses and own
// nothing, so a Found must not outlive them.
struct Found {
  const Analysis* analysis = nullptr;
  const SymbolInfo* symbol = nullptr;
};

// The symbol named at the query's position: by its recorded spans first,
// then by its name among those in scope there.
Found symbol_at(const Query& query) {
  const std::string line = query.document->line_text(query.position.line);
  int start = 0, end = 0;
  if (!word_at(line, query.document->byte_column(query.position), start, end)) return {};
  const std::string word = line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // Recorded spans count lines from 1.
  const int row = query.position.line + 1;
  for (const Analysis* analysis : query.analyses) {
    for (const SymbolInfo& symbol : analysis->symbols.symbols) {
      if (!same_name(symbol.name, word)) continue;
      if (span_holds(symbol.declared, symbol.name, query.path, row, start)) return {analysis, &symbol};
      for (const SourceSpan& use : symbol.uses)
        if (span_holds(use, symbol.name, query.path, row, start)) return {analysis, &symbol};
    }
  }
  // Reached when no recorded span covers the word. The function around the cursor then limits the
  // candidates, so a local of another SUB is not taken.
  for (const Analysis* analysis : query.analyses) {
    const int function = function_at(*analysis, *query.document, query.path, query.position.line);
    for (const SymbolInfo& symbol : analysis->symbols.symbols)
      if (same_name(symbol.name, word) && in_scope(symbol, function)) return {analysis, &symbol};
  }
  return {};
}

// The same symbol as another compile records it: same name, kind and declaration.
const SymbolInfo* same_symbol(const Analysis& analysis, const SymbolInfo& wanted) {
  // A symbol pointer means nothing in another analysis, so the match goes by content. The place of
  // the declaration keeps equal names in different SUBs apart; null means that this compile has no
  // such symbol.
  for (const SymbolInfo& symbol : analysis.symbols.symbols) {
    if (symbol.kind == wanted.kind && same_name(symbol.name, wanted.name) &&
        symbol.declared.line == wanted.declared.line && symbol.declared.column == wanted.declared.column &&
        normal_path(symbol.declared.file) == normal_path(wanted.declared.file))
      return &symbol;
  }
  return nullptr;
}

json location_of(const Query& query, const SourceSpan& span) {
  // The queried document's own text is used for its own file, so unsaved edits count; other files
  // go through the query's text_of. Text has to come along because byte columns cannot be turned
  // into UTF-16 columns without it.
  const std::string path = normal_path(span.file);
  const std::string text = path == query.path ? query.document->text() : query.text_of(path);
  return location_json(path, text, span);
}

std::string function_word(const FunctionInfo& function) { return function.returns_value ? "DEF" : "SUB"; }

std::string declarator(const SymbolInfo& symbol) {
  std::string text = symbol.name;
  if (symbol.kind == SymbolKind::ARRAY) {
    text += "(" + std::to_string(symbol.dim1);
    // The second dimension shows only when it is above 1: dimensions 10 and 1 give `A(10)`, 10 and
    // 4 give `A(10, 4)`.
    if (symbol.dim2 > 1) text += ", " + std::to_string(symbol.dim2);
    text += ")";
  }
  if (!symbol.type.empty()) text += " AS " + symbol.type;
  return text;
}

std::string function_signature(const Analysis& analysis, const SymbolInfo& symbol, std::vector<std::string>* parameters) {
  const std::vector<FunctionInfo>& functions = analysis.symbols.functions;
  // For a SUB or DEF the address is its index in the function table. When it lies outside the
  // table the signature keeps empty parentheses.
  const bool known = symbol.address >= 0 && static_cast<size_t>(symbol.address) < functions.size();
  std::string text = (symbol.kind == SymbolKind::FUNCTION ? "DEF " : "SUB ") + symbol.name + "(";
  if (known) {
    const FunctionInfo& function = functions[static_cast<size_t>(symbol.address)];
    for (size_t i = 0; i < function.parameters.size(); ++i) {
      const int index = function.parameters[i];
      // Parameters are stored as indices into the symbol table; one outside it is passed over.
      if (index < 0 || static_cast<size_t>(index) >= analysis.symbols.symbols.size()) continue;
      const std::string parameter = declarator(analysis.symbols.symbols[static_cast<size_t>(index)]);
      // Callers that want the single parameters pass a vector; the others pass null and take only
      // the text.
      if (parameters) parameters->push_back(parameter);
      text += (i ? ", " : "") + parameter;
    }
  }
  text += ")";
  if (symbol.kind == SymbolKind::FUNCTION && !symbol.type.empty()) text += " AS " + symbol.type;
  return text;
}

std::string owner_text(const Analysis& analysis, const SymbolInfo& symbol) {
  const std::vector<FunctionInfo>& functions = analysis.symbols.functions;
  // Scopes -1 and 0 both read as global here, and so does a scope with no entry in the function
  // table.
  if (symbol.scope <= 0 || static_cast<size_t>(symbol.scope) >= functions.size()) return "global";
  const FunctionInfo& function = functions[static_cast<size_t>(symbol.scope)];
  return "local to " + function_word(function) + " " + function.name;
}

// The text is code, then a blank line, then words. hover_at splits it at the blank line and
// symbol_item keeps only the first line, so a new kind must keep that shape. SUBs and DEFs have
// code alone.
std::string symbol_hover(const Analysis& analysis, const SymbolInfo& symbol) {
  switch (symbol.kind) {
    case SymbolKind::SUB:
    case SymbolKind::FUNCTION:
      return function_signature(analysis, symbol, nullptr);
    case SymbolKind::CONSTANT:
      return "DEF " + symbol.name + " = " + std::to_string(symbol.value) + "\n\nconstant, " +
             owner_text(analysis, symbol);
    case SymbolKind::LABEL:
      return symbol.name + ":\n\nlabel";
    case SymbolKind::PARAMETER:
      return declarator(symbol) + "\n\nparameter, " + owner_text(analysis, symbol);
    case SymbolKind::ARRAY:
      return declarator(symbol) + "\n\narray, " + owner_text(analysis, symbol);
    default:
      return declarator(symbol) + "\n\nvariable, " + owner_text(analysis, symbol);
  }
}

json markdown_hover(const std::string& code, const std::string& words) {
  std::string value = "```zorvbasic\n" + code + "\n```";
  if (!words.empty()) value += "\n\n" + words;
  return {{"contents", {{"kind", "markdown"}, {"value", value}}}};
}

// The INCLUDEd file a line names, when the cursor is on such a line.
std::string included_path(const Query& query) {
  static const std::regex include(R"(^\s*INCLUDE\s*"([^"]*)\")", std::regex::icase);
  std::smatch match;
  const std::string line = query.document->line_text(query.position.line);
  if (!std::regex_search(line, match, include)) return "";
  const std::string name = match[1].str();
  // Files a compile has read come first. A name also matches as the tail of a read path, but only
  // after a slash: `lib/io.bas` fits `/kit/lib/io.bas` and not `/kit/mylib/io.bas`.
  for (const Analysis* analysis : query.analyses)
    for (const std::string& read : analysis->read_paths)
      if (read == normal_path(name) || (read.size() > name.size() &&
                                        read.compare(read.size() - name.size(), name.size(), name) == 0 &&
                                        read[read.size() - name.size() - 1] == '/'))
        return read;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the directory part below is
  // empty and the name stands alone.
  const size_t slash = query.path.rfind('/');
  std::vector<std::string> places;
  if (!name.empty() && name[0] == '/') places.push_back(name);
  else places.push_back(query.path.substr(0, slash + 1) + name);
  for (const std::string& place : include_places_for(name)) places.push_back(place);
  // Order decides: the absolute path or the querying file's directory, then the general include
  // places. The first one that can be read wins; its text is only a probe and is dropped.
  for (const std::string& place : places) {
    std::string text;
    if (disk_reader()(place, text)) return normal_path(place);
  }
  return "";
}

json routine_item(const RoutineHelp& routine) {
  return {{"label", routine.name},
          {"kind", ITEM_FUNCTION},
          {"detail", routine.signature()},
          {"documentation", routine.description}};
}

json symbol_item(const Analysis& analysis, const SymbolInfo& symbol) {
  int kind = ITEM_VARIABLE;
  if (symbol.kind == SymbolKind::SUB || symbol.kind == SymbolKind::FUNCTION) kind = ITEM_FUNCTION;
  else if (symbol.kind == SymbolKind::CONSTANT) kind = ITEM_CONSTANT;
  else if (symbol.kind == SymbolKind::LABEL) kind = ITEM_REFERENCE;
  std::string detail = symbol_hover(analysis, symbol);
  // Keeps the code line of the hover text, such as `DEF LIMIT = 10`. A signature has no line
  // break, so find gives npos and the whole text stays.
  detail = detail.substr(0, detail.find('\n'));
  return {{"label", symbol.name}, {"kind", kind}, {"detail", detail}};
}

// The innermost call whose parentheses are open before the cursor: the
// name before "(" and the number of commas after it.
bool open_call(const std::string& before, std::string& name, int& commas) {
  // A stack, so that commas count for the innermost open call. For `PLOT(X, MAX(1, 2), ` the entry
  // of MAX is popped with its comma, and PLOT is left with 2.
  std::vector<std::pair<size_t, int>> opened;  // position of "(", commas so far
  bool in_string = false;
  for (size_t i = 0; i < before.size(); ++i) {
    const char c = before[i];
    if (in_string) {
      // Steps over the escaped character, so that \" does not end the literal. Parentheses and
      // commas inside a literal are not counted.
      if (c == '\\' && i + 1 < before.size()) ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      opened.push_back({i, 0});
    } else if (c == ')' && !opened.empty()) {
      opened.pop_back();
    } else if (c == ',' && !opened.empty()) {
      ++opened.back().second;
    }
  }
  if (opened.empty()) return false;
  size_t end = opened.back().first;
  while (end > 0 && before[end - 1] == ' ') --end;
  size_t start = end;
  while (start > 0 && is_name_char(before[start - 1])) --start;
  // A parenthesis that only groups, as in `(1 + `, has no name before it and gives no call.
  if (start == end) return false;
  name = before.substr(start, end - start);
  commas = opened.back().second;
  return true;
}

json signature_json(const std::string& label, const std::vector<std::string>& parameters,
                    const std::string& documentation, int active) {
  json parameter_list = json::array();
  for (const std::string& parameter : parameters) parameter_list.push_back({{"label", parameter}});
  json signature = {{"label", label}, {"parameters", parameter_list}};
  if (!documentation.empty()) signature["documentation"] = documentation;
  // There is one signature, hence index 0. The number of commas before the cursor serves directly
  // as the 0-based parameter index.
  return {{"signatures", {signature}}, {"activeSignature", 0}, {"activeParameter", active}};
}

json symbol_json(const Query& query, const SymbolInfo& symbol, int kind, const std::string& detail, json range) {
  // The selection is the declared name. A null `range` means the symbol has no larger extent, so
  // the name serves for both; the protocol wants the selection inside the range.
  const json selection = location_of(query, symbol.declared)["range"];
  return {{"name", symbol.name}, {"kind", kind}, {"detail", detail},
          {"range", range.is_null() ? selection : range}, {"selectionRange", selection}};
}

int symbol_kind_of(const SymbolInfo& symbol) {
  switch (symbol.kind) {
    case SymbolKind::ARRAY: return SYMBOL_ARRAY;
    case SymbolKind::CONSTANT: return SYMBOL_CONSTANT;
    case SymbolKind::LABEL: return SYMBOL_KEY;
    case SymbolKind::SUB:
    case SymbolKind::FUNCTION: return SYMBOL_FUNCTION;
    // Kinds without a case of their own, parameters among them, show as variables.
    default: return SYMBOL_VARIABLE;
  }
}

}  // namespace

json definition_at(const Query& query) {
  if (!query.document->contains(query.position)) return nullptr;
  // An INCLUDE line is answered with the file it names before any symbol is looked up. An empty
  // path lets the symbol search go on.
  const std::string included = included_path(query);
  if (!included.empty())
    return {{"uri", uri_from_path(included)}, {"range", range_json("", 0, 0, 0)}};
  const Found found = symbol_at(query);
  if (!found.symbol) return nullptr;
  return location_of(query, found.symbol->declared);
}

json references_at(const Query& query, bool include_declaration) {
  json locations = json::array();
  if (!query.document->contains(query.position)) return locations;
  const Found found = symbol_at(query);
  if (!found.symbol) return locations;
  // Several analyses can record the same use, for instance in a file that two programs include.
  // Path, line and column together make each place appear once.
  std::set<std::tuple<std::string, int, int>> seen;
  const auto add = [&](const SourceSpan& span) {
    // A span without a real line has no place to show and is dropped before it enters the set.
    if (span.line <= 0 || !seen.insert({normal_path(span.file), span.line, span.column}).second) return;
    locations.push_back(location_of(query, span));
  };
  for (const Analysis* analysis : query.analyses) {
    // The found pointer is valid for its own analysis only; the others are asked for their
    // counterpart and skipped when they have none.
    const SymbolInfo* symbol = analysis == found.analysis ? found.symbol : same_symbol(*analysis, *found.symbol);
    if (!symbol) continue;
    if (include_declaration) add(symbol->declared);
    for (const SourceSpan& use : symbol->uses) add(use);
  }
  return locations;
}

json hover_at(const Query& query) {
  if (!query.document->contains(query.position)) return nullptr;
  const Found found = symbol_at(query);
  if (found.symbol) {
    const std::string text = symbol_hover(*found.analysis, *found.symbol);
    // Splits the text that symbol_hover joined: the part before the blank line becomes the code
    // block, the rest plain words. Without a blank line the code stands alone.
    const size_t split = text.find("\n\n");
    return markdown_hover(text.substr(0, split), split == std::string::npos ? "" : text.substr(split + 2));
  }
  // No analysis knows the word, so the runtime's names get their turn, routines before constants.
  // A program's own symbol thus hides a runtime name.
  const std::string line = query.document->line_text(query.position.line);
  int start = 0, end = 0;
  if (!word_at(line, query.document->byte_column(query.position), start, end)) return nullptr;
  const std::string word = line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  if (const RoutineHelp* routine = find_routine(query.routines, word))
    return markdown_hover(routine->signature(), routine->description);
  for (const ConstantHelp& constant : query.constants)
    if (same_name(constant.name, word))
      return markdown_hover(constant.name + " = " + std::to_string(constant.value), "constant of the board's runtime");
  return nullptr;
}

json completion_at(const Query& query) {
  json items = json::array();
  if (!query.document->contains(query.position)) return items;
  const std::string before =
      query.document->line_text(query.position.line).substr(0, static_cast<size_t>(query.document->byte_column(query.position)));
  // The $ ties the match to the cursor: `GOTO ST` asks for labels, while `GOTO START ` with a
  // blank after the name no longer does.
  static const std::regex after_goto(R"(\bGOTO\s+[A-Za-z0-9_$]*$)", std::regex::icase);
  const bool labels_only = std::regex_search(before, after_goto);
  std::set<std::string> named;
  // Only the first analysis supplies symbols. With none, keywords, routines and constants are
  // still offered.
  if (!query.analyses.empty()) {
    const Analysis& analysis = *query.analyses.front();
    const int function = function_at(analysis, *query.document, query.path, query.position.line);
    for (const SymbolInfo& symbol : analysis.symbols.symbols) {
      // Labels are offered after GOTO and nowhere else, and nothing else is offered there.
      if ((symbol.kind == SymbolKind::LABEL) != labels_only) continue;
      // Labels follow a stricter rule than in_scope: one with a negative scope is offered in the
      // main code only, not inside a SUB.
      const bool here = symbol.kind == SymbolKind::LABEL ? symbol.scope == function || (function == 0 && symbol.scope < 0)
                                                         : in_scope(symbol, function);
      // The name is recorded only once the symbol is in scope, so an unreachable symbol does not
      // keep out a later one of the same name.
      if (here && named.insert(symbol.name).second) items.push_back(symbol_item(analysis, symbol));
    }
  }
  if (!labels_only) {
    for (const std::string& keyword : keywords()) items.push_back({{"label", keyword}, {"kind", ITEM_KEYWORD}});
    for (const RoutineHelp& routine : query.routines) items.push_back(routine_item(routine));
    // A constant whose name the program already uses is left out.
    for (const ConstantHelp& constant : query.constants)
      if (named.insert(constant.name).second)
        items.push_back({{"label", constant.name}, {"kind", ITEM_CONSTANT}, {"detail", std::to_string(constant.value)}});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

json signature_help_at(const Query& query) {
  if (!query.document->contains(query.position)) return nullptr;
  const std::string before =
      query.document->line_text(query.position.line).substr(0, static_cast<size_t>(query.document->byte_column(query.position)));
  std::string name;
  int commas = 0;
  if (!open_call(before, name, commas)) return nullptr;
  // The runtime's routines are asked before the program's own SUBs and DEFs, which are matched by
  // name in each analysis in turn.
  if (const RoutineHelp* routine = find_routine(query.routines, name))
    return signature_json(routine->signature(), routine->parameters, routine->description, commas);
  for (const Analysis* analysis : query.analyses) {
    for (const SymbolInfo& symbol : analysis->symbols.symbols) {
      if ((symbol.kind != SymbolKind::SUB && symbol.kind != SymbolKind::FUNCTION) || !same_name(symbol.name, name))
        continue;
      std::vector<std::string> parameters;
      // Fills `parameters` while building the label, so each entry is a piece of the label's text,
      // which lets the editor highlight the active one.
      const std::string label = function_signature(*analysis, symbol, &parameters);
      return signature_json(label, parameters, "", commas);
    }
  }
  return nullptr;
}

json document_symbols(const Query& query) {
  json outline = json::array();
  if (query.analyses.empty()) return outline;
  const Analysis& analysis = *query.analyses.front();
  const std::vector<SymbolInfo>& symbols = analysis.symbols.symbols;
  for (const SymbolInfo& symbol : symbols) {
    // Symbols declared in included files belong to those files' outlines.
    if (!in_file(symbol.declared, query.path)) continue;
    if (symbol.kind == SymbolKind::SUB || symbol.kind == SymbolKind::FUNCTION) {
      const int first = symbol.declared.line - 1;
      const int last = end_line_of(*query.document, first);
      json range = {{"start", {{"line", first}, {"character", 0}}},
                    {"end", {{"line", last}, {"character", query.document->utf16_column(last, static_cast<int>(query.document->line_text(last).size()))}}}};
      json item = symbol_json(query, symbol, SYMBOL_FUNCTION, function_signature(analysis, symbol, nullptr), range);
      json children = json::array();
      // Locals carry their function's index as scope, which is the SUB's address. Address 0 is
      // excluded, since it would draw in the main code's symbols as children.
      for (const SymbolInfo& local : symbols)
        if (local.scope == symbol.address && symbol.address > 0 && in_file(local.declared, query.path))
          children.push_back(symbol_json(query, local, symbol_kind_of(local), declarator(local), nullptr));
      item["children"] = children;
      outline.push_back(item);
    } else if (symbol.scope < 0 || (symbol.scope == 0 && symbol.kind == SymbolKind::LABEL)) {
      // The top level takes symbols with a negative scope and the main code's labels. Locals are
      // not repeated here because they hang below their SUB or DEF.
      outline.push_back(symbol_json(query, symbol, symbol_kind_of(symbol), declarator(symbol), nullptr));
    }
  }
  return outline;
}

}  // namespace lsp
