// Answers about names at a position of a document: definition, references,
// hover, completion, signature help, and the document's outline. They read
// what the last compiles found (the symbol data) and the board's runtime.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler.h"
#include "document.h"
#include "ranges.h"
#include "runtime_help.h"

namespace lsp {

using nlohmann::json;

// What one compile of a document found.
struct Analysis {
  int version = -1;                       // the document version compiled
  std::vector<Diagnostic> diagnostics;
  SymbolTableInfo symbols;                // from the last compile that gave any
  std::set<std::string> read_paths;       // the files the compile read (normal paths)
};

struct Query {
  const Document* document = nullptr;
  std::string path;                         // the document's file, as a normal path
  Position position;
  std::vector<const Analysis*> analyses;    // those that know the file, the document's own first
  std::vector<RoutineHelp> routines;        // of the runtime the program uses
  std::vector<ConstantHelp> constants;
  TextOfFile text_of;
};

// Each answers the protocol's empty answer (null or an empty list) for a
// position outside the text or a place without a name.
json definition_at(const Query& query);
json references_at(const Query& query, bool include_declaration);
json hover_at(const Query& query);
json completion_at(const Query& query);
json signature_help_at(const Query& query);
// The outline: SUBs and functions with their locals, labels, global
// variables, arrays and constants declared in the document's file.
json document_symbols(const Query& query);

}  // namespace lsp
