/*
 * Takes JSON-RPC messages, keeps the open documents compiled and answers questions about them.
 * handle sorts messages into requests and notifications. A notification that changes a text only
 * marks documents in dirty_; do_work later compiles them and publishes diagnostics, one step per
 * call. A request does not wait for that, as query_for compiles its own document at once if it is
 * dirty. shown_ ties compiling to publishing: for each file's URI it holds the diagnostics to
 * show, kept apart by the document whose compile found them.
 */
#include "server.h"

#include <algorithm>

#include "navigation.h"
#include "ranges.h"
#include "runtime_help.h"
#include "version.h"

namespace lsp {

namespace {

// The protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;

// Text document sync kinds.
constexpr int SYNC_INCREMENTAL = 2;

// at() and get() throw a json exception for a missing or mistyped field. handle_request and
// handle_notification catch it, so the code between need not test for it.
Position position_of(const json& value) {
  return Position{value.at("line").get<int>(), value.at("character").get<int>()};
}

std::string uri_of(const json& params) { return params.at("textDocument").at("uri").get<std::string>(); }

// A document's file, or its URI when it is not a file (an unsaved buffer).
std::string path_of_uri(const std::string& uri) {
  const std::string path = path_from_uri(uri);
  return path.empty() ? uri : normal_path(path);
}

}  // namespace

// Text in a message may hold bytes that are not UTF-8; the replace handler swaps them for a
// replacement character where dump would otherwise throw.
void Server::send(const json& message) {
  // A client that closed its end gets nothing more; the input's end follows.
  (void)writer_.write(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::send_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::handle_bad_header() {
  send_error(nullptr, PARSE_ERROR, "message without a Content-Length header");
}

void Server::handle(const std::string& body) {
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    send_error(nullptr, PARSE_ERROR, "the message is not JSON");
    return;
  }
  // Only an integer or string id makes a request. An id of null or 1.5 leaves has_id false, and
  // the last branch below refuses the message instead of taking it for a notification.
  const bool has_id = message.is_object() && message.contains("id") &&
                      (message["id"].is_number_integer() || message["id"].is_string());
  const json id = has_id ? message["id"] : json(nullptr);
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // Answers to requests of ours would come here; this server sends none.
    if (message.is_object() && (message.contains("result") || message.contains("error"))) return;
    send_error(id, INVALID_REQUEST, "a message needs a method");
    return;
  }
  const std::string method = message["method"].get<std::string>();
  const json params = message.contains("params") ? message["params"] : json::object();
  if (has_id) handle_request(id, method, params);
  else if (!message.contains("id")) handle_notification(method, params);
  else send_error(nullptr, INVALID_REQUEST, "a request's id must be a number or a string");
}

void Server::handle_request(const json& id, const std::string& method, const json& params) {
  // Handled before the two state checks, as this is the request that sets initialized_.
  if (method == "initialize") {
    try {
      send({{"jsonrpc", "2.0"}, {"id", id}, {"result", initialize(params)}});
    } catch (const json::exception& error) {
      send_error(id, INVALID_PARAMS, error.what());
    }
    return;
  }
  if (!initialized_) {
    send_error(id, SERVER_NOT_INITIALIZED, "the server is not initialized");
    return;
  }
  if (shutdown_) {
    send_error(id, INVALID_REQUEST, "the server is shut down");
    return;
  }
  try {
    json result = answer_request(method, params);
    // A discarded value marks an unknown method, because null is a proper answer, as for shutdown.
    if (result.is_discarded()) {
      send_error(id, METHOD_NOT_FOUND, "unknown method: " + method);
      return;
    }
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
  } catch (const json::exception& error) {
    send_error(id, INVALID_PARAMS, error.what());
  }
}

json Server::answer_request(const std::string& method, const json& params) {
  if (method == "shutdown") {
    // Only sets a flag: from here on handle_request refuses these methods, and notifications other
    // than exit are ignored.
    shutdown_ = true;
    return nullptr;
  }
  if (method == "textDocument/definition") return definition(params);
  if (method == "textDocument/references") return references(params);
  if (method == "textDocument/hover") return hover(params);
  if (method == "textDocument/completion") return completion(params);
  if (method == "textDocument/signatureHelp") return signature_help(params);
  if (method == "textDocument/documentSymbol") return document_symbols(params);
  return json(json::value_t::discarded);
}

void Server::handle_notification(const std::string& method, const json& params) {
  // Tested before the state check, so exit works before initialize and after shutdown.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  try {
    if (method == "textDocument/didOpen") did_open(params);
    else if (method == "textDocument/didChange") did_change(params);
    else if (method == "textDocument/didSave") mark_dirty(uri_of(params));
    else if (method == "textDocument/didClose") did_close(params);
    else if (method == "workspace/didChangeConfiguration") configuration_changed(params);
  } catch (const json::exception&) {
    // A notification has no answer to carry the error; the message is dropped.
  }
}

json Server::initialize(const json& params) {
  if (params.contains("initializationOptions") && params["initializationOptions"].is_object()) {
    const json& options = params["initializationOptions"];
    if (options.contains("board") && options["board"].is_string()) board_ = options["board"];
  }
  initialized_ = true;
  // These must agree with the handlers: incremental sync with the ranges did_change applies, and
  // no text on save because didSave only marks the document dirty.
  const json capabilities = {
      {"textDocumentSync",
       {{"openClose", true}, {"change", SYNC_INCREMENTAL}, {"save", {{"includeText", false}}}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"hoverProvider", true},
      {"completionProvider", {{"triggerCharacters", json::array()}}},
      {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
      {"documentSymbolProvider", true},
  };
  return {{"capabilities", capabilities}, {"serverInfo", {{"name", "zorvbasic-lsp"}, {"version", ZORV_VERSION}}}};
}

void Server::did_open(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri").get<std::string>();
  documents_.open(uri, item.at("text").get<std::string>(), item.value("version", 0));
  mark_dirty(uri);
}

void Server::did_change(const json& params) {
  const std::string uri = uri_of(params);
  Document* document = documents_.find(uri);
  if (!document) return;
  const int version = params.at("textDocument").value("version", document->version() + 1);
  // The order matters: each range refers to the text as the changes before it left it.
  for (const json& change : params.at("contentChanges")) {
    if (change.contains("range")) {
      const json& range = change["range"];
      document->edit(position_of(range.at("start")), position_of(range.at("end")),
                     change.at("text").get<std::string>(), version);
    } else {
      document->replace(change.at("text").get<std::string>(), version);
    }
  }
  mark_dirty(uri);
}

void Server::did_close(const json& params) {
  const std::string uri = uri_of(params);
  // Must come before mark_dirty, which then finds no open document for uri and queues only the
  // others that read its file.
  documents_.close(uri);
  analyses_.erase(uri);
  dirty_.erase(uri);
  // What this document's compile showed goes; a file that includes it reads it from disk again.
  for (auto& shown : shown_)
    if (shown.second.erase(uri)) to_show_.insert(shown.first);
  mark_dirty(uri);
  dirty_.erase(uri);
}

void Server::configuration_changed(const json& params) {
  // A new board shows at the next request, when query_for reads board_. compile does not use it,
  // so nothing is marked dirty.
  const json settings = params.value("settings", json::object());
  if (settings.is_object() && settings.contains("zorvbasic") && settings["zorvbasic"].is_object()) {
    const json& ours = settings["zorvbasic"];
    if (ours.contains("board") && ours["board"].is_string()) board_ = ours["board"];
  }
}

// Queues the document itself, if open, and the others whose last compile read its file: after an
// edit to an include file, the open programs that include it are compiled again too.
void Server::mark_dirty(const std::string& uri) {
  if (documents_.find(uri)) dirty_.insert(uri);
  const std::string path = path_of_uri(uri);
  for (const auto& entry : analyses_)
    if (entry.first != uri && entry.second.read_paths.count(path)) dirty_.insert(entry.first);
}

bool Server::has_work() const { return !dirty_.empty() || !to_show_.empty(); }

void Server::do_work() {
  // Compiles go before publishing, so a file that several queued compiles report on is published
  // once, after the last of them.
  if (!dirty_.empty()) {
    const std::string uri = *dirty_.begin();
    dirty_.erase(dirty_.begin());
    compile(uri);
  } else if (!to_show_.empty()) {
    const std::string uri = *to_show_.begin();
    to_show_.erase(to_show_.begin());
    publish(uri);
  }
}

std::string Server::file_text(const std::string& path) const {
  // The open buffer goes first, so places are worked out on the text in the editor and not on the
  // one on disk. An unreadable file gives empty text.
  if (const Document* open = documents_.find_path(path)) return open->text();
  std::string text;
  if (!disk_reader()(path, text)) return "";
  return text;
}

void Server::compile(const std::string& uri) {
  const Document* document = documents_.find(uri);
  if (!document) return;
  Analysis& analysis = analyses_[uri];
  const std::string path = path_of_uri(uri);
  std::set<std::string> read_paths;
  const SourceReader disk = disk_reader();
  // Gives the compiler open buffers in place of files on disk, so unsaved edits in an include file
  // count, and notes the paths read, which mark_dirty and analyses_of look up.
  const SourceReader reader = [this, &disk, &read_paths](const std::string& name, std::string& text) {
    if (const Document* open = documents_.find_path(name)) {
      read_paths.insert(normal_path(name));
      text = open->text();
      return Status::success();
    }
    Status status = disk(name, text);
    if (status) read_paths.insert(normal_path(name));
    return status;
  };
  CompileResult result = compile_source(path, document->text(), reader, CompileOptions());
  analysis.version = document->version();
  analysis.diagnostics = std::move(result.diagnostics);
  analysis.read_paths = std::move(read_paths);
  // A compile of a half-typed text may give no symbols; the older ones then stay, so navigation
  // still has something to answer from.
  if (!result.symbols.files.empty()) analysis.symbols = std::move(result.symbols);

  // Diagnostics go to the file they are in; every file this document's
  // compile showed something on before is shown again.
  std::map<std::string, json> lists;
  // Entered even when there are no diagnostics, so that an empty list goes out and clears what the
  // editor shows.
  lists[uri] = json::array();
  const auto text_of = [this](const std::string& file) { return file_text(file); };
  for (const Diagnostic& diagnostic : analysis.diagnostics) {
    const std::string file = diagnostic.file.empty() ? path : normal_path(diagnostic.file);
    // The document's own reports keep the URI the client used; one rebuilt from the path might be
    // spelled differently, and an unsaved buffer has no file path.
    const std::string target = file == path ? uri : uri_from_path(file);
    lists[target].push_back(protocol_diagnostic(diagnostic, file == path ? document->text() : file_text(file), text_of));
  }
  // Suppose the last compile reported an error in an include file and this one does not: the
  // file's entry from this document is dropped here and the file queued, so publish sends its list
  // without the error.
  for (auto& shown : shown_)
    if (shown.second.erase(uri)) to_show_.insert(shown.first);
  for (auto& list : lists) {
    shown_[list.first][uri] = list.second;
    to_show_.insert(list.first);
  }
}

void Server::publish(const std::string& uri) {
  // The whole merged list is sent, as each publishDiagnostics replaces the one before it for that
  // URI.
  json diagnostics = json::array();
  std::set<std::string> seen;  // the same report from two compiles shows once
  for (const auto& by_owner : shown_[uri]) {
    for (const json& diagnostic : by_owner.second)
      if (seen.insert(diagnostic.dump()).second) diagnostics.push_back(diagnostic);
  }
  json params = {{"uri", uri}, {"diagnostics", diagnostics}};
  const Document* document = documents_.find(uri);
  if (document) params["version"] = document->version();
  send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
}

// The document's own analysis goes in first and the loop skips it, so it is not listed twice. The
// pointers lead into analyses_ and hold only while those entries stay.
std::vector<const Analysis*> Server::analyses_of(const std::string& path, const std::string& uri) const {
  std::vector<const Analysis*> found;
  auto own = analyses_.find(uri);
  if (own != analyses_.end()) found.push_back(&own->second);
  for (const auto& entry : analyses_)
    if (entry.first != uri && entry.second.read_paths.count(path)) found.push_back(&entry.second);
  return found;
}

}  // namespace lsp

namespace lsp {

// False means that the document is not open; the callers then give their own empty answer, null or
// an empty list.
bool Server::query_for(const json& params, Query& query) {
  const std::string uri = uri_of(params);
  const Document* document = documents_.find(uri);
  if (!document) return false;
  // A request about a text not compiled yet is answered from its compile.
  if (dirty_.erase(uri)) compile(uri);
  query.document = document;
  query.path = path_of_uri(uri);
  // A request for the outline has no position, and the default one stays.
  if (params.contains("position")) query.position = position_of(params["position"]);
  query.analyses = analyses_of(query.path, uri);
  TargetRuntime runtime = runtime_in_text(document->text());
  // An OPTION target line in the text goes before the board setting.
  if (runtime == TARGET_NONE) runtime = runtime_for_board(board_);
  query.routines = routines_for(runtime);
  query.constants = constants_for(runtime);
  query.text_of = [this](const std::string& path) { return file_text(path); };
  return true;
}

json Server::definition(const json& params) {
  Query query;
  return query_for(params, query) ? definition_at(query) : json(nullptr);
}

json Server::references(const json& params) {
  Query query;
  if (!query_for(params, query)) return json::array();
  // A request without a context counts as not asking for the declaration.
  const bool include_declaration =
      params.contains("context") && params["context"].value("includeDeclaration", false);
  return references_at(query, include_declaration);
}

json Server::hover(const json& params) {
  Query query;
  return query_for(params, query) ? hover_at(query) : json(nullptr);
}

json Server::completion(const json& params) {
  Query query;
  return query_for(params, query) ? completion_at(query) : json::array();
}

json Server::signature_help(const json& params) {
  Query query;
  return query_for(params, query) ? signature_help_at(query) : json(nullptr);
}

json Server::document_symbols(const json& params) {
  Query query;
  // The lsp:: is needed: without it the name would find this member instead of the function from
  // navigation.h.
  return query_for(params, query) ? lsp::document_symbols(query) : json::array();
}

}  // namespace lsp
