// Names in a program that INCLUDEs a second file, through a scripted client
// over pipes: definition, references, hover, completion, signature help and
// the outline.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_fixture.h"

namespace {

using lsptest::at;
using lsptest::file_uri;
using lsptest::json;
using lsptest::Program;
using lsptest::text_position;
using lsptest::where;
using lsptest::LIB_TEXT;
using lsptest::MAIN_TEXT;

TEST_F(Program, DefinitionAcrossIncludedFiles) {
  EXPECT_EQ(open(main_uri_, MAIN_TEXT), json::array());
  open(lib_uri_, LIB_TEXT);
  struct Case {
    const char* what;
    bool in_main;
    json position;
    std::string expected;
  };
  const Case cases[] = {
      {"a SUB in the INCLUDEd file", true, at(MAIN_TEXT, 7, "SHOW"), "lib.bas:0:4"},
      {"a label after GOTO", true, at(MAIN_TEXT, 8, "start"), "main.bas:5:0"},
      {"a constant", true, at(MAIN_TEXT, 8, "LIMIT"), "main.bas:2:4"},
      {"an array", true, at(MAIN_TEXT, 9, "grid"), "main.bas:3:4"},
      {"a variable, from the end of its name", true, at(MAIN_TEXT, 7, ")"), "main.bas:4:0"},
      {"the file of an INCLUDE line", true, at(MAIN_TEXT, 1, "lib"), "lib.bas:0:0"},
      {"a local of a SUB", false, at(LIB_TEXT, 2, "total"), "lib.bas:1:2"},
      {"a parameter", false, at(LIB_TEXT, 1, "value"), "lib.bas:0:9"},
  };
  for (const Case& c : cases) {
    const json location = result("textDocument/definition", text_position(c.in_main ? main_uri_ : lib_uri_, c.position));
    // where() throws on a null answer, so the test stops here and names the case instead.
    ASSERT_TRUE(location.is_object()) << c.what << ": " << location;
    EXPECT_EQ(where(location), c.expected) << c.what;
  }
}

TEST_F(Program, ReferencesAcrossIncludedFiles) {
  open(main_uri_, MAIN_TEXT);
  open(lib_uri_, LIB_TEXT);
  const auto references = [&](const std::string& uri, const json& position, bool declaration) {
    json params = text_position(uri, position);
    params["context"] = {{"includeDeclaration", declaration}};
    std::vector<std::string> places;
    for (const json& location : result("textDocument/references", params)) places.push_back(where(location));
    // Sorted as text, so the server's order does not matter; expected lists must be in text order
    // too, where "7:10" comes before "7:5".
    std::sort(places.begin(), places.end());
    return places;
  };
  // Asked in the file that declares it, the SUB's call in the including file is found too.
  EXPECT_EQ(references(lib_uri_, at(LIB_TEXT, 0, "SHOW"), true),
            (std::vector<std::string>{"lib.bas:0:4", "main.bas:7:5"}));
  EXPECT_EQ(references(main_uri_, at(MAIN_TEXT, 5, "start"), false), (std::vector<std::string>{"main.bas:8:27"}));
  EXPECT_EQ(references(main_uri_, at(MAIN_TEXT, 4, "count"), true),
            (std::vector<std::string>{"main.bas:4:0", "main.bas:6:0", "main.bas:6:8", "main.bas:7:10",
                                      "main.bas:8:3"}));
}

// Each case looks for fragments, so the rest of the hover text may change freely. Names without a
// declared type, such as count, show AS INTEGER; total is local because it is first assigned
// inside SHOW.
TEST_F(Program, HoverShowsRoutinesAndNames) {
  open(main_uri_, MAIN_TEXT);
  open(lib_uri_, LIB_TEXT);
  struct Case {
    bool in_main;
    json position;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {true, at(MAIN_TEXT, 9, "FILLRECT"),
       {"FILLRECT(x AS INTEGER, y AS INTEGER, width AS INTEGER, height AS INTEGER, colour AS INTEGER)",
        "Fills a rectangle"}},
      {true, at(MAIN_TEXT, 3, "grid"), {"grid(4, 3) AS BYTE", "array, global"}},
      {true, at(MAIN_TEXT, 8, "LIMIT"), {"LIMIT = 10", "constant"}},
      {true, at(MAIN_TEXT, 7, "SHOW"), {"SUB SHOW(value AS INTEGER)"}},
      {true, at(MAIN_TEXT, 6, "count"), {"count AS INTEGER", "variable, global"}},
      {false, at(LIB_TEXT, 1, "total"), {"total AS INTEGER", "local to SUB SHOW"}},
      {false, at(LIB_TEXT, 1, "value"), {"value AS INTEGER", "parameter"}},
  };
  for (const Case& c : cases) {
    const json hover = result("textDocument/hover", text_position(c.in_main ? main_uri_ : lib_uri_, c.position));
    ASSERT_TRUE(hover.is_object()) << c.position;
    const std::string shown = hover["contents"]["value"];
    for (const std::string& part : c.shown) EXPECT_NE(shown.find(part), std::string::npos) << shown;
  }
  // A keyword is no name.
  EXPECT_TRUE(result("textDocument/hover", text_position(main_uri_, at(MAIN_TEXT, 7, "CALL"))).is_null());
}

// Reads the list form of the answer, an object with items; the bare empty array given for
// positions outside the text would throw here.
std::vector<std::string> labels_of(const json& completion) {
  std::vector<std::string> labels;
  for (const json& item : completion["items"]) labels.push_back(item["label"]);
  return labels;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(Program, CompletionOffersWhatIsInScope) {
  open(main_uri_, MAIN_TEXT);
  open(lib_uri_, LIB_TEXT);
  const std::vector<std::string> in_main = labels_of(result("textDocument/completion", text_position(main_uri_, at(MAIN_TEXT, 9, "FILLRECT"))));
  for (const char* name : {"FILLRECT", "GAMEPAD", "LEN", "PRINT", "GOTO", "count", "grid", "LIMIT", "SHOW"})
    EXPECT_TRUE(has(in_main, name)) << name;
  EXPECT_FALSE(has(in_main, "total")) << "a SUB's local outside it";
  EXPECT_FALSE(has(in_main, "start")) << "a label outside GOTO";
  json after_goto = at(MAIN_TEXT, 8, "start");
  EXPECT_EQ(labels_of(result("textDocument/completion", text_position(main_uri_, after_goto))),
            std::vector<std::string>{"start"});
  const std::vector<std::string> in_sub = labels_of(result("textDocument/completion", text_position(lib_uri_, at(LIB_TEXT, 2, "total"))));
  EXPECT_TRUE(has(in_sub, "total"));
  EXPECT_TRUE(has(in_sub, "value"));
}

TEST_F(Program, SignatureHelpInsideCalls) {
  const std::string text = MAIN_TEXT + "CALL FILLRECT(1, 2, \nCALL SHOW(LEN(\"ab\"), \n";
  open(main_uri_, text);
  struct Case {
    int line;
    std::string label_start;
    int active;
  };
  const Case cases[] = {{10, "FILLRECT(x AS INTEGER", 2}, {11, "SUB SHOW(value AS INTEGER)", 1}};
  for (const Case& c : cases) {
    const json position = {{"line", c.line}, {"character", static_cast<int>(text.size())}};
    json line_end = position;
    // The lengths of the two lines, so the cursor stands after the last comma and its space.
    line_end["character"] = c.line == 10 ? 20 : 21;
    const json help = result("textDocument/signatureHelp", text_position(main_uri_, line_end));
    ASSERT_TRUE(help.is_object()) << c.label_start;
    EXPECT_EQ(help["signatures"][0]["label"].get<std::string>().rfind(c.label_start, 0), 0u) << help;
    EXPECT_EQ(help["activeParameter"], c.active);
  }
  // Inside LEN's own parentheses the help is LEN's.
  const json inner = result("textDocument/signatureHelp", text_position(main_uri_, {{"line", 11}, {"character", 15}}));
  // Column 15 lies behind the opening quote of "ab", so the innermost open call wins over SHOW
  // even from within a string.
  EXPECT_EQ(inner["signatures"][0]["label"], "LEN(text AS STRING) AS INTEGER");
}

// SHOW is absent from the main file's outline because lib.bas declares it. Names sort by byte,
// capitals first, hence LIMIT before count.
TEST_F(Program, DocumentSymbolsOutlineTheFile) {
  open(main_uri_, MAIN_TEXT);
  open(lib_uri_, LIB_TEXT);
  const auto names = [](const json& symbols) {
    std::vector<std::string> list;
    for (const json& symbol : symbols) list.push_back(symbol["name"]);
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(names(result("textDocument/documentSymbol", {{"textDocument", {{"uri", main_uri_}}}})),
            (std::vector<std::string>{"LIMIT", "count", "grid", "start"}));
  const json lib = result("textDocument/documentSymbol", {{"textDocument", {{"uri", lib_uri_}}}});
  // Must stop on failure: lib[0] below needs an element to exist.
  ASSERT_EQ(names(lib), std::vector<std::string>{"SHOW"});
  EXPECT_EQ(names(lib[0]["children"]), (std::vector<std::string>{"total", "value"}));
  EXPECT_EQ(lib[0]["range"]["end"]["line"], 3) << "the SUB's range ends at its END SUB";
}

TEST_F(Program, ArrayParametersShowTheirParentheses) {
  const std::string text =
      "OPTION target = \"kvx\"\n"
      "DEF TOTAL(values(), count)\n"
      "  TOTAL = values(0) + count\n"
      "END DEF\n"
      "DIM scores(3)\n"
      "PRINT TOTAL(scores, 3)\n";
  const std::string uri = file_uri(dir_.file("arrays.bas"));
  EXPECT_EQ(open(uri, text), json::array());
  const json hover = result("textDocument/hover", text_position(uri, at(text, 5, "TOTAL")));
  ASSERT_TRUE(hover.is_object());
  EXPECT_NE(hover["contents"]["value"].get<std::string>().find("DEF TOTAL(values() AS INTEGER, count AS INTEGER)"),
            std::string::npos)
      << hover;
}

}  // namespace
