// The words of one line of a program, as the editor features read it
// without a compile: names, string literals (quotes kept) and single
// characters, blanks skipped.
#pragma once

#include <string>
#include <vector>

namespace lsp {

std::vector<std::string> line_words(const std::string& line);
// Letter case ignored, as the language compares keywords and names.
bool same_word(const std::string& a, const std::string& b);
// The text of a string-literal word without its quotes ("" for another word).
std::string string_text(const std::string& word);

}  // namespace lsp
