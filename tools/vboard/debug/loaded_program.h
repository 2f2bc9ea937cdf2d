// An image with what lies beside it: its line map, its symbol map and the
// source files they name. The debugger and the profiler show a program in
// its own terms through this: files, lines, names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image.h"
#include "line_map.h"
#include "status.h"
#include "symbol_map.h"

// A run of code addresses that came from one source line.
struct CodeRange {
  size_t start, end;  // end not included
  const SourceLine* source;
};

class LoadedProgram {
 public:
  Status load(const std::string& image_path);

  const std::string& path() const { return path_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const VmImage& image() const { return image_; }
  // Each nullptr when its map is not beside the image or not made for it;
  // the notes say so in words for the user ("" when the map is used).
  const LineMap* line_map() const { return has_lines_ ? &lines_ : nullptr; }
  const SymbolMap* symbols() const { return has_symbols_ ? &symbols_ : nullptr; }
  const std::string& line_map_note() const { return line_map_note_; }
  const std::string& symbol_map_note() const { return symbol_map_note_; }

  const SourceLine* line_at(size_t pc) const { return has_lines_ ? lines_.find(pc) : nullptr; }
  const std::vector<CodeRange>& ranges() const { return ranges_; }
  // The first line at or after `line` of the file that has code, with the
  // addresses where its runs of code start; false when there is none.
  bool resolve_line(const std::string& file, int line, SourceLine& found, std::vector<size_t>& starts) const;
  // The map's name of the file a user means (a path or a name), "" when none matches.
  std::string map_file_named(const std::string& name) const;
  // The text of a source line, "" when its file could not be read.
  std::string source_text(const std::string& file, int line) const;
  int source_line_count(const std::string& file) const;
  // Where the source file that the maps name was found: a path an editor can open.
  std::string source_path(const std::string& file) const;
  // "main" for the main code, else the name of the SUB or FUNCTION that starts at `entry`.
  std::string routine_name(size_t entry, bool main_code) const;

 private:
  void read_sources();
  bool is_padding(size_t address) const;

  std::string path_;
  std::vector<uint8_t> bytes_;
  VmImage image_;
  LineMap lines_;
  SymbolMap symbols_;
  bool has_lines_ = false, has_symbols_ = false;
  std::string line_map_note_, symbol_map_note_;
  std::vector<CodeRange> ranges_;
  struct Source {
    std::string path;  // "" when not found
    std::vector<std::string> lines;
  };
  std::map<std::string, Source> sources_;
};

// Four hex digits, as code addresses are written.
std::string code_address(size_t address);
