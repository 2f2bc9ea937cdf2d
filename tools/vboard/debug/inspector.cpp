/*
 * Finds, prints and changes a stopped program's variables by name. Reading goes through evaluate
 * and writing through assign; both have locate turn the text into a Place, a symbol with a word
 * address, before the machine's memory is touched. locals, globals and elements skip that parsing
 * and start from symbol map entries. Standard exceptions raised on the way end up as a failed
 * Status or as a value in angle brackets. The program and the machine are held by reference, so
 * both must outlive the Inspector.
 */
#include "inspector.h"

#include <cctype>

#include "vm_error.h"

namespace {

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Takes an optional sign and digits, at most seven characters in all, so the std::stoi and
// std::stol calls that follow it cannot overflow. An empty text or a lone sign is no number.
bool is_number(const std::string& text) {
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  return i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos && text.size() < 8;
}

// An array's value shows its first elements; all are listed one by one.
constexpr int ELEMENTS_SHOWN = 100;

bool is_scalar_kind(const std::string& kind) { return kind == "variable" || kind == "parameter"; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string type_name(const std::string& map_type) {
  std::string name;
  for (char ch : map_type) name += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name == "-" ? "" : name;
}

int Inspector::scope_of(const FrameInfo& frame) const {
  const SymbolMap* symbols = program_.symbols();
  return symbols ? symbols->function_at_entry(frame.frame.entry, frame.main_code) : -1;
}

// A global's address is its word index; the rest lie in the stack, which the
// machine shows through a frame.
uint16_t Inspector::word_at(size_t address, const FrameInfo& frame) const {
  if (address < program_.image().variables.size()) return machine_.global_word(address);
  // The offset is signed because an address may lie below this frame's base: address 190 seen from
  // a frame at 200 is offset -10.
  return machine_.frame_word(frame.frame, static_cast<int>(static_cast<long>(address) - static_cast<long>(frame.frame.frame)));
}

void Inspector::set_word(size_t address, uint16_t value, const FrameInfo& frame) {
  if (address < program_.image().variables.size()) return machine_.set_global_word(address, value);
  machine_.set_frame_word(frame.frame, static_cast<int>(static_cast<long>(address) - static_cast<long>(frame.frame.frame)), value);
}

void Inspector::set_string(size_t address, const std::string& text, const FrameInfo& frame) {
  if (address < program_.image().variables.size()) return machine_.set_global_string(address, text);
  machine_.set_frame_string(frame.frame, static_cast<int>(static_cast<long>(address) - static_cast<long>(frame.frame.frame)), text);
}

std::string Inspector::scalar_text(const std::string& type, uint16_t word) const {
  if (type == "byte") return std::to_string(word & 0xFF);
  // Types other than BYTE and STRING print as signed 16-bit numbers, so the word 65535 shows as
  // -1.
  if (type != "string") return std::to_string(static_cast<int16_t>(word));
  try {
    return quoted(machine_.text_of(word));
  } catch (const VmError&) {
    return "<no string>";
  }
}

// A local array's elements lie in the frame; an array parameter's word holds
// the base of the array it was passed. Unstated dimensions come from the header.
Inspector::ArrayShape Inspector::shape_of(const MapSymbol& array, const FrameInfo& frame) const {
  ArrayShape shape;
  if (array.storage == Storage::GLOBAL) shape.base = static_cast<size_t>(array.where);
  else if (array.where <= 0) shape.base = machine_.frame_word(frame.frame, static_cast<int>(array.where));
  else shape.base = machine_.frame_address(frame.frame, static_cast<int>(array.where));
  // The header is the two words just below the base, so a smaller base has no room for one. The
  // default shape has a count of 0: no element is read and locate refuses every index.
  if (shape.base < 2) return ArrayShape{};
  shape.dim1 = array.dim1;
  shape.dim2 = array.dim2 > 0 ? array.dim2 : 1;
  shape.count = shape.dim1 * shape.dim2;
  // With 3 at base - 2 and 12 at base - 1, dim1 becomes 3, count 12 and dim2 4. A zero first
  // dimension must not reach the division.
  if (shape.dim1 <= 0) {
    shape.dim1 = word_at(shape.base - 2, frame);
    shape.count = word_at(shape.base - 1, frame);
    shape.dim2 = shape.dim1 > 0 ? shape.count / shape.dim1 : 1;
  }
  return shape;
}

std::string Inspector::element_text(const MapSymbol& array, const ArrayShape& shape, int index,
                                    const FrameInfo& frame) const {
  if (array.type != "byte") return scalar_text(array.type, word_at(shape.base + index, frame));
  // Two BYTE elements share a word, the even index in the low half: element 5 is the upper half of
  // the word at base + 2.
  return std::to_string((word_at(shape.base + index / 2, frame) >> (8 * (index % 2))) & 0xFF);
}

// Catches per variable, so one that cannot be read shows its error while the rest of a locals or
// globals list still appears.
VariableValue Inspector::value_of(const MapSymbol& symbol, const FrameInfo& frame) const {
  try {
    return read_value(symbol, frame);
  } catch (const std::exception& fault) {
    return VariableValue{symbol.name, type_name(symbol.type), std::string("<") + fault.what() + ">", nullptr};
  }
}

VariableValue Inspector::read_value(const MapSymbol& symbol, const FrameInfo& frame) const {
  VariableValue result;
  result.name = symbol.name;
  result.type = type_name(symbol.type);
  if (symbol.storage == Storage::VALUE) {
    result.value = std::to_string(symbol.where);
  } else if (is_array(symbol)) {
    const ArrayShape shape = shape_of(symbol, frame);
    result.type += "(" + std::to_string(shape.dim1) + (shape.dim2 > 1 ? ", " + std::to_string(shape.dim2) : "") + ")";
    // This is the address of the caller's symbol, not a copy, so the symbol must outlive the
    // returned value.
    result.array = &symbol;
    result.value = "{";
    for (int i = 0; i < shape.count && i < ELEMENTS_SHOWN; i++)
      result.value += (i ? ", " : "") + element_text(symbol, shape, i, frame);
    if (shape.count > ELEMENTS_SHOWN) result.value += ", ...";
    result.value += "}";
  } else {
    const size_t address = symbol.storage == Storage::GLOBAL
                               ? static_cast<size_t>(symbol.where)
                               : machine_.frame_address(frame.frame, static_cast<int>(symbol.where));
    result.value = scalar_text(symbol.type, word_at(address, frame));
  }
  return result;
}

// Text that is not a plain number goes back through evaluate, so A(I) and A(B(2)) both work.
// Testing the printed value with is_number also turns away strings, which carry quotes, and error
// texts in angle brackets.
Status Inspector::index_value(const std::string& text, const FrameInfo& frame, int& value) const {
  if (text.empty()) return Status::failure("an index is missing");
  if (is_number(text)) return value = std::stoi(text), Status::success();
  VariableValue variable;
  const Status found = evaluate(text, frame, variable);
  if (!found) return found;
  if (variable.array || !is_number(variable.value)) return Status::failure(text + " is not a number");
  value = std::stoi(variable.value);
  return Status::success();
}

Status Inspector::locate(const std::string& expression, const FrameInfo& frame, Place& place) const {
  const SymbolMap* symbols = program_.symbols();
  if (!symbols) return Status::failure("no symbol map: names are unknown");
  const std::string text = trimmed(expression);
  const size_t open = text.find('(');
  const std::string name = trimmed(text.substr(0, open));
  const MapSymbol* symbol = symbols->find(name, scope_of(frame));
  if (!symbol || symbol->kind == "label" || symbol->kind == "sub" || symbol->kind == "function")
    return Status::failure("no variable " + name + " here");
  place.symbol = symbol;
  // A constant keeps address 0; read_value and assign_place test for it before they use an
  // address.
  if (open == std::string::npos) {
    if (symbol->storage == Storage::GLOBAL) place.address = static_cast<size_t>(symbol->where);
    else if (symbol->storage == Storage::FRAME)
      place.address = machine_.frame_address(frame.frame, static_cast<int>(symbol->where));
    return Status::success();
  }
  if (!is_array(*symbol)) return Status::failure(name + " is not an array");
  if (text.back() != ')') return Status::failure("a ')' is missing after the indexes");
  const std::string inside = text.substr(open + 1, text.size() - open - 2);
  const size_t comma = inside.find(',');
  const ArrayShape shape = shape_of(*symbol, frame);
  int first = 0, second = 0;
  Status status = index_value(trimmed(inside.substr(0, comma)), frame, first);
  if (status && comma != std::string::npos) status = index_value(trimmed(inside.substr(comma + 1)), frame, second);
  if (!status) return status;
  const bool two = comma != std::string::npos;
  // The first index runs fastest: in a 3 by 4 array M(1, 2) is 2 * 3 + 1 = 7, and the single index
  // M(7) names the same element. Given two indexes, the first must stay below dim1, or M(3, 0)
  // would pass for M(0, 1); a second index that is too large is caught by the count.
  const long index = static_cast<long>(second) * shape.dim1 + first;
  if (first < 0 || second < 0 || (two && first >= shape.dim1) || index >= shape.count)
    return Status::failure("index out of range: " + name + " has " + std::to_string(shape.count) + " elements");
  place.element = true;
  if (symbol->type == "byte") {
    place.address = shape.base + index / 2;
    place.shift = 8 * (index % 2);
  } else {
    place.address = shape.base + index;
  }
  return Status::success();
}

Status Inspector::evaluate(const std::string& expression, const FrameInfo& frame, VariableValue& result) const {
  try {
    return evaluate_place(expression, frame, result);
  } catch (const std::exception& fault) {  // a frame or an array base the program damaged
    return Status::failure(fault.what());
  }
}

Status Inspector::evaluate_place(const std::string& expression, const FrameInfo& frame, VariableValue& result) const {
  Place place;
  const Status found = locate(expression, frame, place);
  if (!found) return found;
  if (!place.element) {
    result = value_of(*place.symbol, frame);
    return Status::success();
  }
  result = VariableValue{trimmed(expression), type_name(place.symbol->type), "", nullptr};
  const uint16_t word = word_at(place.address, frame);
  result.value = place.symbol->type == "byte" ? std::to_string((word >> place.shift) & 0xFF)
                                              : scalar_text(place.symbol->type, word);
  return Status::success();
}

Status Inspector::assign(const std::string& target, const std::string& value_text, const FrameInfo& frame) {
  try {
    return assign_place(target, value_text, frame);
  } catch (const std::exception& fault) {
    return Status::failure(fault.what());
  }
}

Status Inspector::assign_place(const std::string& target, const std::string& value_text, const FrameInfo& frame) {
  Place place;
  const Status found = locate(target, frame, place);
  if (!found) return found;
  const MapSymbol& symbol = *place.symbol;
  if (symbol.storage == Storage::VALUE) return Status::failure(symbol.name + " is a constant");
  // Without an index, an array parameter's address is that of the word holding the base; a store
  // there would point the parameter at other memory.
  if (is_array(symbol) && !place.element) return Status::failure("name one element of " + symbol.name);
  const std::string value = trimmed(value_text);
  if (symbol.type == "string") {
    // The length test keeps a lone quote mark from counting as both ends, which would make size()
    // - 2 wrap around. What stands between the quotes is passed on as typed, with no escapes
    // decoded.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
      return Status::failure("a STRING takes a quoted text, such as \"hello\"");
    set_string(place.address, value.substr(1, value.size() - 2), frame);
    return Status::success();
  }
  // is_number has to come before std::stol, which throws on text without a number. The range
  // admits signed and unsigned spellings of a word: -1 and 65535 both store 0xFFFF.
  if (value.empty() || !is_number(value) || std::stol(value) < -32768 || std::stol(value) > 65535)
    return Status::failure("a number from -32768 to 65535 is needed");
  const uint16_t number = static_cast<uint16_t>(std::stol(value));
  if (symbol.type != "byte") return set_word(place.address, number, frame), Status::success();
  const uint16_t old = word_at(place.address, frame);
  // An element leaves its neighbour in the word alone: 7 written at shift 8 over 0x1234 gives
  // 0x0734. A BYTE scalar has the word to itself, so its upper half becomes zero.
  const uint16_t kept = place.element ? old & ~(0xFFu << place.shift) : 0;
  set_word(place.address, static_cast<uint16_t>(kept | ((number & 0xFFu) << place.shift)), frame);
  return Status::success();
}

std::vector<VariableValue> Inspector::locals(const FrameInfo& frame) const {
  std::vector<VariableValue> values;
  const SymbolMap* symbols = program_.symbols();
  const int scope = scope_of(frame);
  if (!symbols || scope < 0 || frame.main_code) return values;
  if (const MapSymbol* result = symbols->result_of(scope)) values.push_back(value_of(*result, frame));
  for (const MapSymbol& symbol : symbols->symbols())
    if (symbol.scope == scope && (is_scalar_kind(symbol.kind) || symbol.kind == "array"))
      values.push_back(value_of(symbol, frame));
  return values;
}

std::vector<VariableValue> Inspector::globals() const {
  std::vector<VariableValue> values;
  const SymbolMap* symbols = program_.symbols();
  if (!symbols) return values;
  // Globals are reached by word index in the variable area, not through a frame, so a zeroed main
  // frame is enough for value_of.
  const FrameInfo main{CallFrame{0, 0, 0}, true, "main", nullptr};
  for (const MapSymbol& symbol : symbols->symbols())
    if (symbol.scope == -1 && (is_scalar_kind(symbol.kind) || symbol.kind == "array"))
      values.push_back(value_of(symbol, main));
  return values;
}

// Lists every element, without the limit that read_value applies. A shape that cannot be read
// gives an empty list, while an unreadable element spoils only its own text.
std::vector<VariableValue> Inspector::elements(const MapSymbol& array, const FrameInfo& frame) const {
  std::vector<VariableValue> values;
  ArrayShape shape;
  try {
    shape = shape_of(array, frame);
  } catch (const std::exception&) {
    return values;
  }
  for (int i = 0; i < shape.count; i++) {
    // Reverses the index arithmetic of locate: element 7 of a 3 by 4 array is 7 % 3 = 1 and 7 / 3
    // = 2. dim2 exceeds 1 only when dim1 is above 0, so the division never meets zero.
    const std::string index = shape.dim2 > 1 ? std::to_string(i % shape.dim1) + ", " + std::to_string(i / shape.dim1)
                                             : std::to_string(i);
    std::string text;
    try {
      text = element_text(array, shape, i, frame);
    } catch (const std::exception& fault) {
      text = std::string("<") + fault.what() + ">";
    }
    values.push_back(VariableValue{array.name + "(" + index + ")", type_name(array.type), text, nullptr});
  }
  return values;
}
