// Compiler positions (1-based lines, 1-based byte columns, end excluded) as
// the protocol's ranges and locations, and diagnostic records as the
// protocol's diagnostics.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler.h"

namespace lsp {

using nlohmann::json;
// The text of a file as the editor has it (its open buffer, else the disk).
using TextOfFile = std::function<std::string(const std::string& path)>;

// The range of a span of `text` (columns in characters, 1-based, the end
// excluded); with end_column 0, the word that starts at column, or one character.
json range_json(const std::string& text, int line, int column, int end_column);
json location_json(const std::string& path, const std::string& text, const SourceSpan& span);
// `text` is the text of the file the diagnostic is in.
json protocol_diagnostic(const Diagnostic& diagnostic, const std::string& text, const TextOfFile& text_of);

// The byte offset of the character `characters` (0-based) of a UTF-8 line.
size_t byte_of_character(const std::string& line, int characters);
// Characters of a BASIC name.
bool is_name_char(char c);

}  // namespace lsp
