// How long an editor waits for the diagnostics of a 3,000-line program after
// a change: one-character edits sent to zorvbasic-lsp, each timed until its
// publishDiagnostics arrives, side by side with the console compiler doing
// the same compile as a process (`zorvbasic -b ka -c`) on the same text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lsp_client.h"
#include "process.h"

namespace {

using Clock = std::chrono::steady_clock;
using lsptest::json;

// SUBs with loops and conditions, then main code that calls them.
std::string program(int lines_wanted) {
  std::string text = "OPTION target = \"kvx\"\nDIM table(64) AS INTEGER\n";
  int lines = 2, sub = 0;
  while (lines < lines_wanted * 2 / 3) {
    text += "SUB WORK" + std::to_string(sub++) + "(a, b)\n"
            "  t = a + b\n  FOR i = 1 TO 10\n    t = t + i * 2\n  NEXT i\n"
            "  IF t > 100 THEN t = 0\n  PRINT t\nEND SUB\n";
    lines += 8;
  }
  for (int call = 0; lines < lines_wanted - 1; ++call, lines += 2) {
    text += "CALL WORK" + std::to_string(call % sub) + "(" + std::to_string(call % 97) + ", 2)\n";
    text += "table(" + std::to_string(call % 64) + ") = table(" + std::to_string(call % 64) + ") + 1\n";
  }
  return text + "END\n";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const int rounds = 31;
  const std::string text = program(3000);
  testsupport::TempDir dir;
  dir.write("big.bas", text);
  const std::string uri = lsptest::file_uri(dir.file("big.bas"));

  lsptest::LspClient client({ZORVBASIC_LSP});
  client.initialize({{"board", "ka"}});
  size_t from = client.received().size();
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "zorvbasic"}, {"version", 1}, {"text", text}}}});
  const json first = client.diagnostics_for(uri, from);
  if (!first.empty()) {
    std::printf("the benchmark's program does not compile: %s\n", first.dump().c_str());
    return 1;
  }
  // Each edit types one digit over the first digit of the last CALL's first argument.
  const size_t call = text.rfind("CALL ");
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(call), '\n'));
  const int digit = static_cast<int>(text.find('(', call) - call) + 1;
  const json range = {{"start", {{"line", line}, {"character", digit}}}, {"end", {{"line", line}, {"character", digit + 1}}}};
  std::vector<double> server_ms;
  for (int round = 0; round < rounds; ++round) {
    const int version = round + 2;
    from = client.received().size();
    const auto start = Clock::now();
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                             {"contentChanges", {{{"range", range}, {"text", std::to_string(round % 10)}}}}});
    client.wait_for([&](const json& m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"].value("version", 0) == version;
    }, "the diagnostics of the change", from);
    server_ms.push_back(ms_since(start));
  }
  std::vector<double> console_ms;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    testsupport::run_process({ZORVBASIC, "-b", "ka", "-c", dir.file("big.bas")});
    console_ms.push_back(ms_since(start));
  }
  const double server = median(server_ms), console = median(console_ms);
  std::printf("program: %d lines, %zu bytes\n", static_cast<int>(std::count(text.begin(), text.end(), '\n')), text.size());
  std::printf("zorvbasic-lsp, change to diagnostics: median %.2f ms, worst %.2f ms (%d edits)\n", server,
              *std::max_element(server_ms.begin(), server_ms.end()), rounds);
  std::printf("zorvbasic -c, the same compile as a process: median %.2f ms\n", console);
  std::printf("ratio server / console compile: %.2f\n", server / console);
  return 0;
}
