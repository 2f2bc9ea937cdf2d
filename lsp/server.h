// The language server: one object that takes the client's messages one at a
// time, keeps the open documents and what their last compile found, and
// answers through the message writer.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler.h"
#include "document.h"
#include "json_rpc.h"
#include "navigation.h"

namespace lsp {

using nlohmann::json;

class Server {
 public:
  explicit Server(MessageWriter& writer) : writer_(writer) {}

  // One message body as the client sent it.
  void handle(const std::string& body);
  // A header block that announced no usable length.
  void handle_bad_header();
  // True while a document waits for its compile or its diagnostics.
  bool has_work() const;
  // Compiles one document or publishes one document's diagnostics: called
  // when no message waits, so that a newer change replaces an older text
  // before the older one is compiled.
  void do_work();
  bool finished() const { return exited_; }
  // The process's exit code once finished: 0 after shutdown, 1 without.
  int exit_code() const { return shutdown_ ? 0 : 1; }

 private:
  void handle_request(const json& id, const std::string& method, const json& params);
  void handle_notification(const std::string& method, const json& params);
  json answer_request(const std::string& method, const json& params);

  json initialize(const json& params);
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);
  void configuration_changed(const json& params);

  json definition(const json& params);
  json references(const json& params);
  json hover(const json& params);
  json completion(const json& params);
  json signature_help(const json& params);
  json document_symbols(const json& params);

  void send(const json& message);
  void send_error(const json& id, int code, const std::string& message);

  // Documents whose analysis is older than their text, and those that read
  // a changed file.
  void mark_dirty(const std::string& uri);
  void compile(const std::string& uri);
  void publish(const std::string& uri);
  std::string file_text(const std::string& path) const;
  // Analyses that know the file, the document's own first.
  std::vector<const Analysis*> analyses_of(const std::string& path, const std::string& uri) const;
  // The document, its compile brought up to date, and the position a request names;
  // false when the document is not open.
  bool query_for(const json& params, Query& query);

  MessageWriter& writer_;
  DocumentStore documents_;
  std::map<std::string, Analysis> analyses_;       // by document URI
  std::set<std::string> dirty_;                     // URIs to compile
  // Diagnostics by the URI they are shown on, by the document whose compile
  // found them: an error in an INCLUDEd file shows on that file.
  std::map<std::string, std::map<std::string, json>> shown_;
  std::set<std::string> to_show_;                   // URIs whose shown list changed
  std::string board_ = "ka";
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
};

}  // namespace lsp
