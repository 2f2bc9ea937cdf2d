/*
 * Cuts a program line into words in one left-to-right pass; the helpers then compare such words
 * and strip a literal's quotes.
 */
#include "line_words.h"

#include <cctype>

#include "ranges.h"

namespace lsp {

std::vector<std::string> line_words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    const char c = line[at];
    size_t end = at + 1;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    if (is_name_char(c)) {
      while (end < line.size() && is_name_char(line[end])) ++end;
    } else if (c == '"') {
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' && end + 1 < line.size() ? 2 : 1;
      // Takes the closing quote into the word. A literal left open runs to the line's end.
      if (end < line.size()) ++end;
    }
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool same_word(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string string_text(const std::string& word) {
  // A lone quote is front and back at once; the size test keeps it away from substr.
  if (word.size() < 2 || word.front() != '"' || word.back() != '"') return "";
  return word.substr(1, word.size() - 2);
}

}  // namespace lsp
