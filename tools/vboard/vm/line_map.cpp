/*
 * Parses a compiler's line map into address ranges and answers lookups by binary search over them.
 * Loading checks the first line, then takes each further line by its leading word, and succeeds
 * only if an image line matches the given bytes and the ranges came in address order. File names
 * are unescaped as they are read, and code lines refer to them by position.
 */
#include "line_map.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "crc32.h"

namespace {

const char* const FIRST_LINE = "zorvbasic line map 1";

}  // namespace

bool LineMap::load(const std::string& text, const std::vector<uint8_t>& image) {
  ranges_.clear();
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != FIRST_LINE) return false;
  std::vector<std::string> files;
  size_t image_size = 0;
  unsigned long crc = 0;
  bool image_named = false;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "image") {
      // The size is read as decimal and the CRC as hexadecimal.
      image_named = static_cast<bool>(fields >> image_size >> std::hex >> crc);
      if (!image_named || image_size != image.size() || crc != crc32_of(image.data(), image.size())) return false;
    } else if (kind == "file") {
      std::string stored, name;
      fields.get();  // the blank before the name, which runs to the end of the line
      std::getline(fields, stored);
      if (!unescape_map_name(stored, name)) return false;
      files.push_back(name);
    } else if (kind == "code") {
      size_t start = 0, end = 0, file = 0;
      int number = 0;
      // Addresses are hexadecimal, the file index and line number decimal. The index counts from 0
      // over the file lines read so far, so a file line must precede its code lines.
      if (!(fields >> std::hex >> start >> end >> std::dec >> file >> number) || file >= files.size() ||
          end <= start)
        return false;
      ranges_.push_back(Range{start, end, SourceLine{files[file], number}});
    } else {
      return false;
    }
  }
  // find() searches by start address, which needs this order.
  const bool ordered = std::is_sorted(ranges_.begin(), ranges_.end(),
                                      [](const Range& a, const Range& b) { return a.start < b.start; });
  if (!image_named || !ordered) ranges_.clear();
  return image_named && ordered;
}

bool unescape_map_name(const std::string& stored, std::string& name) {
  name.clear();
  for (size_t at = 0; at < stored.size(); ++at) {
    if (stored[at] != '\\') {
      name += stored[at];
      continue;
    }
    if (++at == stored.size()) return false;
    if (stored[at] == '\\') {
      name += '\\';
    } else if (stored[at] == 'n') {
      name += '\n';
    } else if (stored[at] == 'x' && at + 2 < stored.size() && std::isxdigit(static_cast<unsigned char>(stored[at + 1])) &&
               std::isxdigit(static_cast<unsigned char>(stored[at + 2]))) {
      // For "\x41" this adds the byte 0x41 and skips both digits.
      name += static_cast<char>(std::stoi(stored.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

const SourceLine* LineMap::find(size_t address) const {
  // Only the last range starting at or below the address can hold it. With ranges 10-14 and 20-28,
  // address 16 picks the first and fails its end check.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                                [](size_t a, const Range& range) { return a < range.start; });
  if (after == ranges_.begin()) return nullptr;
  const Range& range = *(after - 1);
  return address < range.end ? &range.source : nullptr;
}

std::string line_map_path_for(const std::string& image_path) {
  const size_t dot = image_path.rfind('.');
  // A dot before a later slash belongs to a directory: "a.b/prog" becomes "a.b/prog.map".
  const bool has_extension = dot != std::string::npos && image_path.find_first_of("/\\", dot) == std::string::npos;
  return (has_extension ? image_path.substr(0, dot) : image_path) + ".map";
}
