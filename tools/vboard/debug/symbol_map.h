// The compiler's symbol map beside an image (NAME.sym): every function with its
// code range and frame, every name with its kind, type and place. Read here
// without compiler code, as the line map is; records of kinds it does not
// know are skipped, and a map made for other image bytes is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "status.h"

struct MapFunction {
  std::string kind;   // main, sub or function
  size_t start = 0, end = 0;  // code addresses, end not included
  int frame_words = 0;
  int file = 0, line = 0;
  std::string name;   // "-" for the main code
};

enum class Storage { GLOBAL, FRAME, VALUE, CODE, FUNCTION };

struct MapSymbol {
  int scope = -1;     // -1: global; else a function index
  std::string kind;   // variable array constant label parameter sub function
  std::string type;   // integer byte string, or "-"
  int dim1 = 0, dim2 = 0;
  Storage storage = Storage::GLOBAL;
  long where = 0;     // word index, frame offset, value, code address or function index
  int file = 0, line = 0, column = 0;
  std::string name;
};

// An array, or an array parameter of stated size (one of unstated size reads as a number: its base).
inline bool is_array(const MapSymbol& symbol) {
  return symbol.kind == "array" || (symbol.kind == "parameter" && symbol.dim1 > 0);
}

class SymbolMap {
 public:
  Status load(const std::string& text, const std::vector<uint8_t>& image);

  const std::vector<std::string>& files() const { return files_; }
  const std::vector<MapFunction>& functions() const { return functions_; }
  const std::vector<MapSymbol>& symbols() const { return symbols_; }
  // Inside a FUNCTION its name is its result, in the frame slot below its parameters.
  const MapSymbol* result_of(int function) const;

  // The main code's function, or the SUB/FUNCTION whose code starts at `entry`; -1 when none.
  int function_at_entry(size_t entry, bool main_code) const;
  // The SUB or FUNCTION of that name (letter case ignored), or -1.
  int function_named(const std::string& name) const;
  // The variable that `name` means in function `scope`: its own first, then a global.
  const MapSymbol* find(const std::string& name, int scope) const;

 private:
  std::vector<std::string> files_;
  std::vector<MapFunction> functions_;
  std::vector<MapSymbol> symbols_;
  std::vector<MapSymbol> results_;  // one for each FUNCTION, scoped to its function
};

// Where the symbol map of an image lies: the image's path with ".sym" for its extension.
std::string symbol_map_path_for(const std::string& image_path);

// Names compare as the language does: letter case ignored.
bool same_name(const std::string& a, const std::string& b);
