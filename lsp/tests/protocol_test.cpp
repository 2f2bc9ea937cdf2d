// The server's protocol through a scripted client over pipes: start-up and
// shut-down, text synchronisation, and malformed input.
#include <gtest/gtest.h>

#include "lsp_client.h"
#include "process.h"

namespace {

using lsptest::json;
using lsptest::LspClient;

const std::string SERVER = ZORVBASIC_LSP;

// Shutdown before exit makes the exit code 0. The stray output is checked after close_and_wait,
// which reads to the end of the server's output, so nothing printed late is missed.
TEST(LspProtocol, InitializeNamesTheCapabilities) {
  LspClient client({SERVER});
  const json answer = client.initialize();
  const json& capabilities = answer["result"]["capabilities"];
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);  // incremental
  EXPECT_EQ(capabilities["textDocumentSync"]["openClose"], true);
  for (const char* provider : {"definitionProvider", "referencesProvider", "hoverProvider",
                               "documentSymbolProvider", "completionProvider", "signatureHelpProvider"})
    EXPECT_TRUE(capabilities.contains(provider) && !capabilities[provider].is_null() &&
                capabilities[provider] != false)
        << provider;
  EXPECT_EQ(answer["result"]["serverInfo"]["name"], "zorvbasic-lsp");
  EXPECT_TRUE(client.request("shutdown", nullptr)["result"].is_null());
  client.notify("exit", nullptr);
  EXPECT_EQ(client.close_and_wait(), 0);
  EXPECT_EQ(client.stray_output(), "");
}

TEST(LspProtocol, ExitWithoutShutdownEndsWithOne) {
  LspClient client({SERVER});
  client.initialize();
  client.notify("exit", nullptr);
  EXPECT_EQ(client.close_and_wait(), 1);
}

// Both hovers carry empty params, yet the codes are -32002 (not initialized) and -32600 (invalid
// request), not -32602 (invalid params): the server's state is judged before the params.
TEST(LspProtocol, RequestsBeforeInitializeAndAfterShutdownAreRefused) {
  LspClient client({SERVER});
  EXPECT_EQ(client.request("textDocument/hover", json::object())["error"]["code"], -32002);
  client.initialize();
  client.request("shutdown", nullptr);
  EXPECT_EQ(client.request("textDocument/hover", json::object())["error"]["code"], -32600);
}

// Each malformed message gets its error answer, and the server goes on: a
// request sent after it is answered.
TEST(LspProtocol, MalformedMessagesGetErrorsAndTheServerGoesOn) {
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  const auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // The codes follow JSON-RPC: -32700 for what cannot be parsed, -32600 for JSON that is no
  // request, -32601 for an unknown method, -32602 for bad params. The two header cases have no
  // body, so the next frame must be found right behind their blank line.
  const Case cases[] = {
      {"not JSON", framed("{\"jsonrpc\": \"2.0\", \"id\": 5, \"method\""), -32700},
      {"no Content-Length", "Content-Type: x\r\n\r\n", -32700},
      {"a bad Content-Length", "Content-Length: many\r\n\r\n", -32700},
      {"no method", framed(R"({"jsonrpc":"2.0","id":7})"), -32600},
      {"not an object", framed("[1, 2]"), -32600},
      {"unknown method", framed(R"({"jsonrpc":"2.0","id":8,"method":"textDocument/frobnicate"})"), -32601},
      {"params of the wrong type",
       framed(R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":3}})"), -32602},
  };
  LspClient client({SERVER});
  client.initialize();
  for (const Case& c : cases) {
    // One server runs through all the cases, so the answers to earlier ones are still in
    // received(); from skips them. The wait accepts any error, as a message that could not be
    // parsed has no id to match.
    const size_t from = client.received().size();
    client.send_bytes(c.bytes);
    const json error = client.wait_for([](const json& m) { return m.contains("error"); }, c.what, from);
    EXPECT_EQ(error["error"]["code"], c.code) << c.what;
    // An unknown notification is ignored; the next request is answered.
    client.notify("$/unknownNotification", json::object());
    // No document with this URI was opened, so the outline is an empty list rather than an error.
    const json probe = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///none.bas"}}}});
    EXPECT_EQ(probe["result"], json::array()) << "after " << c.what;
  }
  EXPECT_EQ(client.stray_output(), "");
}

}  // namespace
