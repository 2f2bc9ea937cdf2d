/*
 * Reads the text of a symbol map, checks that it belongs to the image at hand, and answers lookups
 * by name, scope and entry address. load() goes through the records line by line and then derives
 * a result variable for each function symbol. A scope is a position in the list of functions, with
 * -1 for global, so the order of the function records matters. Lookups scan in order and the first
 * match wins; the pointers they return last until the next load().
 */
#include "symbol_map.h"

#include <cctype>
#include <sstream>

#include "crc32.h"
#include "line_map.h"

namespace {

const char* const FIRST_LINE = "zorvbasic symbol map 1";

// An unknown word leaves `storage` unchanged, and the false result makes the whole symbol record
// count as damaged.
bool parse_storage(const std::string& word, Storage& storage) {
  static const struct {
    const char* word;
    Storage storage;
  } STORAGES[] = {{"global", Storage::GLOBAL}, {"frame", Storage::FRAME}, {"value", Storage::VALUE},
                  {"code", Storage::CODE},     {"function", Storage::FUNCTION}};
  for (const auto& known : STORAGES)
    if (word == known.word) return storage = known.storage, true;
  return false;
}

// The rest of a record after its fields: one blank, then the name to the end of the line.
std::string rest_of(std::istringstream& fields) {
  // Drops the one blank that separates the fields from the name; further blanks belong to the
  // name.
  fields.get();
  std::string rest;
  std::getline(fields, rest);
  return rest;
}

bool read_function(std::istringstream& fields, MapFunction& function) {
  int index;
  // Addresses are hex and the rest decimal. std::hex stays in force until std::dec undoes it, or a
  // frame size of 10 would read as 16. The index is read but not kept: position in the list stands
  // for it.
  if (!(fields >> index >> function.kind >> std::hex >> function.start >> function.end >> std::dec >>
        function.frame_words >> function.file >> function.line))
    return false;
  function.name = rest_of(fields);
  return !function.name.empty();
}

bool read_symbol(std::istringstream& fields, MapSymbol& symbol) {
  int index;
  std::string scope, storage, where;
  if (!(fields >> index >> scope >> symbol.kind >> symbol.type >> symbol.dim1 >> symbol.dim2 >> storage >> where >>
        symbol.file >> symbol.line >> symbol.column) ||
      !parse_storage(storage, symbol.storage))
    return false;
  try {
    symbol.scope = scope == "-" ? -1 : std::stoi(scope);
    // The base depends on the storage parsed above: "10" means 16 for code but 10 for a frame
    // place, which may also be negative.
    symbol.where = std::stol(where, nullptr, symbol.storage == Storage::CODE ? 16 : 10);
  } catch (const std::exception&) {
    return false;
  }
  symbol.name = rest_of(fields);
  return !symbol.name.empty();
}

}  // namespace

// On failure the records read so far stay in the object, so its contents count only after success.
Status SymbolMap::load(const std::string& text, const std::vector<uint8_t>& image) {
  *this = SymbolMap();
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != FIRST_LINE) return Status::failure("it is no symbol map");
  bool image_named = false;
  for (int number = 2; std::getline(lines, line); number++) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    // Records of an unknown kind, and empty lines, pass as good and are skipped.
    bool good = true;
    if (kind == "image") {
      size_t size = 0;
      unsigned long crc = 0;
      good = static_cast<bool>(fields >> size >> std::hex >> crc);
      // Size and checksum must both match, since addresses from another build of the program would
      // name the wrong places.
      if (good && (size != image.size() || crc != crc32_of(image.data(), image.size())))
        return Status::failure("it was made for other image bytes");
      image_named = good;
    } else if (kind == "file") {
      int index;
      std::string name;
      good = fields >> index && unescape_map_name(rest_of(fields), name);
      files_.push_back(name);
    } else if (kind == "function") {
      functions_.emplace_back();
      good = read_function(fields, functions_.back());
    } else if (kind == "symbol") {
      symbols_.emplace_back();
      good = read_symbol(fields, symbols_.back());
    }
    if (!good) return Status::failure("line " + std::to_string(number) + " is damaged");
  }
  // Without an image record nothing ties the map to these bytes, so it is refused.
  if (!image_named) return Status::failure("it names no image");
  // Inside a function its own name means the result, so a frame variable is made for it in the
  // function's scope. This waits until all symbols are read, because the place depends on the
  // parameter count: with three parameters it is -3.
  for (const MapSymbol& symbol : symbols_) {
    if (symbol.kind != "function" || symbol.storage != Storage::FUNCTION) continue;
    MapSymbol result = symbol;
    result.scope = static_cast<int>(symbol.where);
    result.kind = "variable";
    result.storage = Storage::FRAME;
    long parameters = 0;
    for (const MapSymbol& other : symbols_) parameters += other.scope == result.scope && other.kind == "parameter";
    result.where = -parameters;
    results_.push_back(result);
  }
  return Status::success();
}

const MapSymbol* SymbolMap::result_of(int function) const {
  for (const MapSymbol& result : results_)
    if (result.scope == function) return &result;
  return nullptr;
}

// The main code is found by its kind and `entry` is ignored; for other routines the start address
// must match exactly.
int SymbolMap::function_at_entry(size_t entry, bool main_code) const {
  for (size_t i = 0; i < functions_.size(); i++) {
    const MapFunction& function = functions_[i];
    if (main_code ? function.kind == "main" : function.kind != "main" && function.start == entry)
      return static_cast<int>(i);
  }
  return -1;
}

int SymbolMap::function_named(const std::string& name) const {
  for (size_t i = 0; i < functions_.size(); i++)
    if (functions_[i].kind != "main" && same_name(functions_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The result variable comes first, then a symbol of the scope, then a global. A global met early
// is only remembered, because a local of the same name may still follow and must hide it. With
// scope -1 only globals are considered.
const MapSymbol* SymbolMap::find(const std::string& name, int scope) const {
  const MapSymbol* result = scope >= 0 ? result_of(scope) : nullptr;
  if (result && same_name(result->name, name)) return result;
  const MapSymbol* global = nullptr;
  for (const MapSymbol& symbol : symbols_) {
    if (!same_name(symbol.name, name)) continue;
    if (scope >= 0 && symbol.scope == scope) return &symbol;
    if (symbol.scope == -1 && !global) global = &symbol;
  }
  return global;
}

std::string symbol_map_path_for(const std::string& image_path) {
  const std::string map_path = line_map_path_for(image_path);
  // Replaces the last four characters of the line map's path, which must therefore be its
  // extension with the dot.
  return map_path.substr(0, map_path.size() - 4) + ".sym";
}

// Compares without regard to case. The casts matter because std::tolower is undefined for negative
// char values.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
