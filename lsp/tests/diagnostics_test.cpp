// Diagnostics through a scripted client over pipes: the buffer rather than
// the disk, INCLUDEd buffers, cause lines, UTF-16 columns, bursts of changes;
// the board's runtime and positions outside the text.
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

TEST_F(Program, PositionsOutsideTheTextGetEmptyAnswers) {
  open(main_uri_, MAIN_TEXT);
  for (const json& position : {json{{"line", 40}, {"character", 0}}, json{{"line", 0}, {"character", 300}},
                               json{{"line", -1}, {"character", 0}}}) {
    for (const char* method : {"textDocument/definition", "textDocument/hover", "textDocument/signatureHelp"})
      EXPECT_TRUE(result(method, text_position(main_uri_, position)).is_null()) << method << position;
    json params = text_position(main_uri_, position);
    params["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ(result("textDocument/references", params), json::array()) << position;
    EXPECT_EQ(result("textDocument/completion", text_position(main_uri_, position)), json::array()) << position;
  }
}

// Diagnostics for the buffer as it is, followed through changes.
TEST_F(Program, DiagnosticsFollowTheBufferNotTheDisk) {
  dir_.write("typed.bas", "OPTION target = \"kvx\"\nx = 1\n");  // the disk holds a good program
  const std::string uri = file_uri(dir_.file("typed.bas"));
  const std::string broken = "OPTION target = \"kvx\"\nx = = 1\n";
  const json first = open(uri, broken);
  ASSERT_EQ(first.size(), 1u) << first;
  EXPECT_EQ(first[0]["severity"], 1);
  EXPECT_EQ(first[0]["message"].get<std::string>().rfind("Expecting", 0), 0u) << first;
  EXPECT_EQ(first[0]["range"]["start"], at(broken, 1, "=", 1));

  // An incremental change that removes the second "=": the list empties.
  size_t from = client_.received().size();
  const json fix_range = {{"start", at(broken, 1, "=", 1)}, {"end", {{"line", 1}, {"character", 6}}}};
  client_.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                            {"contentChanges", {{{"range", fix_range}, {"text", ""}}}}});
  EXPECT_EQ(client_.diagnostics_for(uri, from), json::array());

  // A whole new text whose error follows characters of two and four bytes:
  // the column counts UTF-16 units.
  from = client_.received().size();
  const std::string wide = "OPTION target = \"kvx\"\ns$ = \"\xc3\xa9\xf0\x9f\x98\x80\" 5\n";
  client_.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 3}}},
                                            {"contentChanges", {{{"text", wide}}}}});
  const json shown = client_.diagnostics_for(uri, from);
  ASSERT_EQ(shown.size(), 1u) << shown;
  EXPECT_EQ(shown[0]["range"]["start"], (json{{"line", 1}, {"character", 11}})) << shown;

  // Saving changes nothing: the buffer was compiled, not the file.
  from = client_.received().size();
  client_.notify("textDocument/didSave", {{"textDocument", {{"uri", uri}}}});
  EXPECT_EQ(client_.diagnostics_for(uri, from).size(), 1u);
}

TEST_F(Program, AnIncludedBufferIsReadBeforeTheDisk) {
  EXPECT_EQ(open(main_uri_, MAIN_TEXT), json::array());
  // The INCLUDEd file open with an error nobody saved: the including program shows it on that file.
  const std::string broken_lib = "SUB SHOW(value)\n  total = = value\nEND SUB\n";
  size_t from = client_.received().size();
  client_.notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", lib_uri_}, {"languageId", "zorvbasic"}, {"version", 1}, {"text", broken_lib}}}});
  const json on_lib = client_.wait_for(
      [&](const json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == lib_uri_ &&
               !m["params"]["diagnostics"].empty() &&
               m["params"]["diagnostics"][0]["message"].get<std::string>().rfind("Expecting", 0) == 0;
      },
      "the INCLUDEd buffer's error", from);
  EXPECT_EQ(on_lib["params"]["diagnostics"][0]["range"]["start"]["line"], 1);
  EXPECT_EQ(client_.diagnostics_for(main_uri_, from), json::array()) << "the error is on the INCLUDEd file";
  // Closed again: the disk's good text is read and the error goes.
  from = client_.received().size();
  client_.notify("textDocument/didClose", {{"textDocument", {{"uri", lib_uri_}}}});
  EXPECT_EQ(client_.diagnostics_for(lib_uri_, from), json::array());
}

TEST_F(Program, CauseLinesBecomeRelatedInformation) {
  const std::string text = "OPTION target = \"kvx\"\nx = 1\nGOTO done\n";
  const json shown = open(main_uri_, text);
  ASSERT_EQ(shown.size(), 1u) << shown;
  EXPECT_NE(shown[0]["message"].get<std::string>().find("undefined label"), std::string::npos) << shown;
  ASSERT_TRUE(shown[0].contains("relatedInformation")) << shown;
  const json& related = shown[0]["relatedInformation"][0];
  EXPECT_EQ(related["location"]["uri"], main_uri_);
  EXPECT_EQ(related["location"]["range"]["start"]["line"], 2);
  // A program without OPTION target shows that report like any other.
  const json untargeted = open(file_uri(dir_.file("plain.bas")), "x = 1\n");
  ASSERT_EQ(untargeted.size(), 1u) << untargeted;
  EXPECT_NE(untargeted[0]["message"].get<std::string>().find("target unknown"), std::string::npos);
}

TEST_F(Program, TheBoardChoosesTheRoutinesOfAProgramWithoutTarget) {
  const std::string uri = file_uri(dir_.file("plain.bas"));
  const std::string text = "x = PROP_RESULT\nCALL FILLRECT(1, 2, 3, 4, 5)\n";
  open(uri, text);
  const auto shown = [&](int line, const char* name) {
    return !result("textDocument/hover", text_position(uri, at(text, line, name))).is_null();
  };
  // Started for a KVX board: its routines, not Zorvandel's.
  EXPECT_TRUE(shown(1, "FILLRECT"));
  EXPECT_FALSE(shown(0, "PROP_RESULT"));
  client_.notify("workspace/didChangeConfiguration", {{"settings", {{"zorvbasic", {{"board", "za"}}}}}});
  EXPECT_TRUE(shown(0, "PROP_RESULT"));
  EXPECT_FALSE(shown(1, "FILLRECT"));
}

// Changes sent together: the diagnostics that come last are those of the
// last text, and no older text is shown after a newer one.
TEST_F(Program, TheNewestTextWins) {
  const std::string uri = file_uri(dir_.file("typed.bas"));
  const size_t from = client_.received().size();
  open(uri, "OPTION target = \"kvx\"\n");
  std::string burst;
  const int last = 30;
  for (int version = 2; version <= last; ++version) {
    const std::string text = "OPTION target = \"kvx\"\nx = " + std::string(version == last ? "1" : "= 1") + "\n";
    const json change = {{"jsonrpc", "2.0"},
                         {"method", "textDocument/didChange"},
                         {"params", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                     {"contentChanges", {{{"text", text}}}}}}};
    const std::string body = change.dump();
    burst += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  client_.send_bytes(burst);
  const json final_list = client_.wait_for(
      [&](const json& m) {
        return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"].value("version", 0) == last;
      },
      "the diagnostics of the last version", from);
  EXPECT_EQ(final_list["params"]["diagnostics"], json::array());
  int previous = 0;
  for (size_t i = from; i < client_.received().size(); ++i) {
    const json& m = client_.received()[i];
    if (m.value("method", "") != "textDocument/publishDiagnostics") continue;
    EXPECT_GT(m["params"]["version"].get<int>(), previous);
    previous = m["params"]["version"];
  }
}

}  // namespace
