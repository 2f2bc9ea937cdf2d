// The compiler's line map beside an image: which source file and line each
// range of code addresses came from, so that a run-time error can name them.
// A map names the image it was made for by the image's size and CRC-32; a map
// made for other bytes (a stale one) is not used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SourceLine {
  std::string file;
  int line;
};

class LineMap {
 public:
  // Reads a map's text; false when the text is no map or it was made for other image bytes.
  bool load(const std::string& text, const std::vector<uint8_t>& image);
  // The source line of the instruction at this code address, or nullptr.
  const SourceLine* find(size_t address) const;

 private:
  struct Range {
    size_t start, end;  // code addresses, end not included
    SourceLine source;
  };
  std::vector<Range> ranges_;  // in address order
};

// A file name as the maps store it, unescaped: "\\" a backslash, "\n" a line
// feed, "\xHH" the byte HH. False for an escape that is none of these.
bool unescape_map_name(const std::string& stored, std::string& name);

// Where the map of an image lies: the image's path with ".map" for its extension.
std::string line_map_path_for(const std::string& image_path);
