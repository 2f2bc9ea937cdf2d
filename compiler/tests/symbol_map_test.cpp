// The symbol map of real compilations: what each kind of name records, as
// data (SymbolTableInfo) and as the text of NAME.sym.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "compiler.h"

namespace {

// Kept in an included file so that spans and file numbers have to tell two files apart. Assigning
// to TWICE sets the function's result and is recorded as a use of the name.
const char LIBRARY[] =
    "DEF TWICE(N)\n"
    "  TWICE = 2 * N\n"
    "END DEF\n";

// Has at least one name of each kind. count has no DIM, so its first assignment declares it. N and
// n differ only in case and belong to different functions.
const char PROGRAM[] =
    "OPTION target = \"kvx\"\n"
    "INCLUDE \"lib.bas\"\n"
    "DEF LIMIT = 3\n"
    "DIM grid(2, 3) AS BYTE\n"
    "SUB SHOW(label$, n)\n"
    "  DIM k\n"
    "  k = n + 1\n"
    "  PRINT label$; k\n"
    "END SUB\n"
    "top:\n"
    "count = count + 1\n"
    "SHOW(\"x\", TWICE(count))\n"
    "IF count < LIMIT THEN GOTO top\n";

CompileResult compile_program() {
  // Serves the include from memory, so the test needs no files on disk. Another name fails just as
  // a missing file would.
  const SourceReader read = [](const std::string& name, std::string& text) {
    if (name != "lib.bas") return Status::failure("no such file");
    text = LIBRARY;
    return Status::success();
  };
  return compile_source("prog.bas", PROGRAM, read, CompileOptions());
}

// Compares names exactly, case included, which keeps N of TWICE apart from n of SHOW. The pointer
// refers into the table, so the table must outlive it; an absent name gives null.
const SymbolInfo* find(const SymbolTableInfo& table, const std::string& name) {
  for (const SymbolInfo& symbol : table.symbols)
    if (symbol.name == name) return &symbol;
  return nullptr;
}

// Columns count from 1 and the end column is one past the last character: N in "DEF TWICE(N)" is
// 11-12.
std::string where(const SourceSpan& span) {
  return span.file + ":" + std::to_string(span.line) + ":" + std::to_string(span.column) + "-" +
         std::to_string(span.end_column);
}

struct Expected {
  const char* name;
  SymbolKind kind;
  const char* type;
  int dim1, dim2;
  // Index into the table's functions, where 0 is the main code, or -1 for a name known to the
  // whole program.
  int scope;
  bool global_storage;
  // What it counts depends on the kind: a function's number, a position in the frame, or a place
  // in global storage. Frame positions can be negative: of SHOW's two parameters the last is at 0
  // and the one before it at -1.
  int address;  // for a label, checked against the function's code range instead
  const char* declared;
  std::vector<std::string> uses;
};

TEST(SymbolMap, EveryKindOfNameRecordsItsDeclarationStorageAndUses) {
  const CompileResult result = compile_program();
  ASSERT_TRUE(result.ok);
  const SymbolTableInfo& table = result.symbols;
  // Files are numbered in the order they are first read, so the main program is 0.
  EXPECT_EQ(table.files, (std::vector<std::string>{"prog.bas", "lib.bas"}));
  ASSERT_EQ(table.functions.size(), 3u);
  const Expected cases[] = {
      {"N", SymbolKind::PARAMETER, "INTEGER", 0, 0, 1, false, 0, "lib.bas:1:11-12", {"lib.bas:2:15-16"}},
      {"TWICE", SymbolKind::FUNCTION, "INTEGER", 0, 0, -1, false, 1, "lib.bas:1:5-10",
       {"lib.bas:2:3-8", "prog.bas:12:11-16"}},
      {"LIMIT", SymbolKind::CONSTANT, "INTEGER", 0, 0, -1, false, 0, "prog.bas:3:5-10", {"prog.bas:13:12-17"}},
      {"grid", SymbolKind::ARRAY, "BYTE", 2, 3, -1, true, 2, "prog.bas:4:5-9", {}},
      {"label$", SymbolKind::PARAMETER, "STRING", 0, 0, 2, false, -1, "prog.bas:5:10-16", {"prog.bas:8:9-15"}},
      {"n", SymbolKind::PARAMETER, "INTEGER", 0, 0, 2, false, 0, "prog.bas:5:18-19", {"prog.bas:7:7-8"}},
      {"SHOW", SymbolKind::SUB, "", 0, 0, -1, false, 2, "prog.bas:5:5-9", {"prog.bas:12:1-5"}},
      {"k", SymbolKind::VARIABLE, "INTEGER", 0, 0, 2, false, 3, "prog.bas:6:7-8",
       {"prog.bas:7:3-4", "prog.bas:8:17-18"}},
      {"top", SymbolKind::LABEL, "", 0, 0, 0, false, -1, "prog.bas:10:1-4", {"prog.bas:13:28-31"}},
      {"count", SymbolKind::VARIABLE, "INTEGER", 0, 0, -1, true, 5, "prog.bas:11:1-6",
       {"prog.bas:11:9-14", "prog.bas:12:17-22", "prog.bas:13:4-9"}},
  };
  // Catches symbols beyond the expected ones. The routines that the kvx target declares must not
  // show up in the table.
  EXPECT_EQ(table.symbols.size(), sizeof cases / sizeof cases[0]);
  for (const Expected& c : cases) {
    const SymbolInfo* symbol = find(table, c.name);
    ASSERT_NE(symbol, nullptr) << c.name;
    EXPECT_EQ(symbol->kind, c.kind) << c.name;
    EXPECT_EQ(symbol->type, c.type) << c.name;
    EXPECT_EQ(symbol->dim1, c.dim1) << c.name;
    EXPECT_EQ(symbol->dim2, c.dim2) << c.name;
    EXPECT_EQ(symbol->scope, c.scope) << c.name;
    EXPECT_EQ(symbol->global_storage, c.global_storage) << c.name;
    // A label's address depends on how much code comes before it, so it is compared with the main
    // code's range at the end.
    if (c.kind != SymbolKind::LABEL) {
      EXPECT_EQ(symbol->address, c.address) << c.name;
    }
    EXPECT_EQ(where(symbol->declared), c.declared) << c.name;
    std::vector<std::string> uses;
    for (const SourceSpan& use : symbol->uses) uses.push_back(where(use));
    EXPECT_EQ(uses, c.uses) << c.name;
  }
  EXPECT_EQ(find(table, "LIMIT")->value, 3);

  const FunctionInfo& main = table.functions[0];
  const FunctionInfo& twice = table.functions[1];
  const FunctionInfo& show = table.functions[2];
  EXPECT_EQ(main.name, "");
  EXPECT_EQ(twice.name, "TWICE");
  EXPECT_TRUE(twice.returns_value);
  EXPECT_EQ(show.name, "SHOW");
  EXPECT_FALSE(show.returns_value);
  // One word for k, the only local; the two parameters are not included.
  EXPECT_EQ(show.frame_words, 1);
  EXPECT_EQ(where(show.declared), "prog.bas:5:5-9");
  ASSERT_EQ(show.parameters.size(), 2u);
  // A function lists its parameters as indices into table.symbols, in the order of declaration.
  EXPECT_EQ(table.symbols[show.parameters[0]].name, "label$");
  EXPECT_EQ(table.symbols[show.parameters[1]].name, "n");
  // The code ranges follow each other in image order, the main code last.
  EXPECT_EQ(twice.code_start, 0);
  EXPECT_LE(twice.code_end, show.code_start);
  EXPECT_LE(show.code_end, main.code_start);
  EXPECT_LT(main.code_start, main.code_end);
  const SymbolInfo* top = find(table, "top");
  // The lines before "top:" produce no main code, so the label marks its very first instruction.
  EXPECT_EQ(top->address, main.code_start);
}

TEST(SymbolMap, TheFileNamesItsImageItsFilesFunctionsSymbolsAndUses) {
  const CompileResult result = compile_program();
  ASSERT_TRUE(result.ok);
  const std::string& text = result.symbol_map;
  // Returns the second line with its line feed, so a difference in length cannot go unnoticed.
  const auto second_line = [](const std::string& map) {
    const size_t start = map.find('\n') + 1;
    return map.substr(start, map.find('\n', start) + 1 - start);
  };
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(text.rfind("zorvbasic symbol map 1\n", 0), 0u) << text;
  // The image line is the line map's: size and CRC-32 of the same bytes.
  EXPECT_EQ(second_line(text), second_line(result.line_map));
  EXPECT_EQ(second_line(text).rfind("image " + std::to_string(result.image.size()) + " ", 0), 0u) << text;
  const std::vector<std::string> lines = {
      "file 0 prog.bas",
      "file 1 lib.bas",
      "function 1 function 0000 000b 0 1 1 TWICE",
      "symbol 0 1 parameter integer 0 0 frame 0 1 1 11 N",
      "symbol 1 - function integer 0 0 function 1 1 1 5 TWICE",
      "symbol 2 - constant integer 0 0 value 3 0 3 5 LIMIT",
      "symbol 3 - array byte 2 3 global 2 0 4 5 grid",
      "symbol 4 2 parameter string 0 0 frame -1 0 5 10 label$",
      "symbol 6 - sub - 0 0 function 2 0 5 5 SHOW",
      "symbol 7 2 variable integer 0 0 frame 3 0 6 7 k",
      "symbol 9 - variable integer 0 0 global 5 0 11 1 count",
      "use 1 0 12 11 16",
      "use 8 0 13 28 31",
  };
  // The line feeds on both sides make the whole line match, not just a part of a longer one.
  for (const std::string& line : lines) EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
  // Only the start is checked for the main code and for the label, as their code addresses follow
  // from the size of the generated code.
  EXPECT_NE(text.find("\nfunction 0 main "), std::string::npos) << text;
  EXPECT_NE(text.find("\nsymbol 8 0 label - 0 0 code "), std::string::npos) << text;
}

// A use in a later piece of a line longer than 127 characters (a statement
// of its own) counts its columns from the start of the file's line.
TEST(SymbolMap, ColumnsCountFromTheStartOfALongLine) {
  // "y = 1" and 122 blanks fill exactly 127 characters, so "z = x" begins the second piece.
  // Counted within that piece, z would be at column 1; in the file's line it is at 128 and x at
  // 132.
  const std::string source = "OPTION target = \"kvx\"\nx = 1\ny = 1" + std::string(122, ' ') + "z = x\n";
  const CompileResult result = compile_source("prog.bas", source, disk_reader(), CompileOptions());
  ASSERT_TRUE(result.ok);
  const SymbolInfo* x = find(result.symbols, "x");
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->uses.size(), 1u);
  EXPECT_EQ(where(x->uses[0]), "prog.bas:3:132-133");
  EXPECT_EQ(where(find(result.symbols, "z")->declared), "prog.bas:3:128-129");
}

}  // namespace
