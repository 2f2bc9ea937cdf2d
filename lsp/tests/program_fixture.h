// The two-file program the feature tests open: a main program that INCLUDEs
// a library of one SUB, on disk and served by the real server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lsp_client.h"
#include "process.h"

namespace lsptest {

using testsupport::TempDir;
using json = nlohmann::json;

inline const std::string SERVER = ZORVBASIC_LSP;

inline const std::string MAIN_TEXT =
    "OPTION target = \"kvx\"\n"
    "INCLUDE \"lib.bas\"\n"
    "DEF LIMIT = 10\n"
    "DIM grid(4, 3) AS BYTE\n"
    "count = 0\n"
    "start:\n"
    "count = count + 1\n"
    "CALL SHOW(count)\n"
    "IF count < LIMIT THEN GOTO start\n"
    "CALL FILLRECT(1, 2, 3, 4, grid(0, 0))\n";

inline const std::string LIB_TEXT =
    "SUB SHOW(value)\n"
    "  total = value * 2\n"
    "  PRINT total\n"
    "END SUB\n";

// The position of the `nth` occurrence of `needle` on a 0-based line.
inline json at(const std::string& text, int line, const std::string& needle, int nth = 0) {
  size_t start = 0;
  for (int i = 0; i < line; ++i) start = text.find('\n', start) + 1;
  const std::string row = text.substr(start, text.find('\n', start) - start);
  size_t column = row.find(needle);
  for (int i = 0; i < nth; ++i) column = row.find(needle, column + 1);
  EXPECT_NE(column, std::string::npos) << needle << " on line " << line;
  return {{"line", line}, {"character", static_cast<int>(column)}};
}

inline json text_position(const std::string& uri, const json& position) {
  return {{"textDocument", {{"uri", uri}}}, {"position", position}};
}

// A server with the two-file program on disk and open in the editor.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("main.bas", MAIN_TEXT);
    dir_.write("lib.bas", LIB_TEXT);
    main_uri_ = file_uri(dir_.file("main.bas"));
    lib_uri_ = file_uri(dir_.file("lib.bas"));
    client_.initialize({{"board", "ka"}});
  }

  // Opens a document and returns its first diagnostics.
  json open(const std::string& uri, const std::string& text, int version = 1) {
    const size_t from = client_.received().size();
    client_.notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "zorvbasic"}, {"version", version}, {"text", text}}}});
    return client_.diagnostics_for(uri, from);
  }
  json result(const std::string& method, const json& params) { return client_.request(method, params)["result"]; }

  TempDir dir_;
  LspClient client_{{SERVER}};
  std::string main_uri_, lib_uri_;
};

inline std::string where(const json& location) {
  return location["uri"].get<std::string>().substr(location["uri"].get<std::string>().rfind('/') + 1) + ":" +
         std::to_string(location["range"]["start"]["line"].get<int>()) + ":" +
         std::to_string(location["range"]["start"]["character"].get<int>());
}

}  // namespace lsptest
