// A stopped program's variables by name, as the symbol map places them:
// globals in the variable area, parameters and locals in their routine's
// frame, array elements behind the array's base.
#pragma once

#include <string>
#include <vector>

#include "loaded_program.h"
#include "machine.h"
#include "status.h"

// A routine on the call stack as the debugger shows it.
struct FrameInfo {
  CallFrame frame;
  bool main_code;             // the outermost frame
  std::string routine;        // SUB/FUNCTION name, "main"
  const SourceLine* line;     // nullptr without a line map
};

struct VariableValue {
  std::string name;   // as shown: "TOTAL", "A(3)", "M(1, 2)"
  std::string type;   // INTEGER, BYTE, STRING; arrays INTEGER(10), BYTE(3, 4)
  std::string value;  // 5, "text", {1, 2, 3}
  const MapSymbol* array = nullptr;  // for an array: its symbol, whose elements() list it
};

class Inspector {
 public:
  Inspector(const LoadedProgram& program, Machine& machine) : program_(program), machine_(machine) {}

  // A name or an array element A(3), M(1, 2) (indexes are numbers or variables).
  Status evaluate(const std::string& expression, const FrameInfo& frame, VariableValue& result) const;
  // Stores a number, or a quoted string for a STRING, in a variable or an element.
  Status assign(const std::string& target, const std::string& value, const FrameInfo& frame);

  std::vector<VariableValue> locals(const FrameInfo& frame) const;
  std::vector<VariableValue> globals() const;
  std::vector<VariableValue> elements(const MapSymbol& array, const FrameInfo& frame) const;

 private:
  struct Place {
    const MapSymbol* symbol = nullptr;
    bool element = false;
    size_t address = 0;   // memory address of the word (a BYTE element: of the word holding it)
    unsigned shift = 0;   // a BYTE element's place in its word
  };
  struct ArrayShape {
    size_t base = 0;
    int dim1 = 0, dim2 = 1, count = 0;
  };

  Status evaluate_place(const std::string& expression, const FrameInfo& frame, VariableValue& result) const;
  Status assign_place(const std::string& target, const std::string& value, const FrameInfo& frame);
  VariableValue read_value(const MapSymbol& symbol, const FrameInfo& frame) const;
  int scope_of(const FrameInfo& frame) const;
  Status locate(const std::string& expression, const FrameInfo& frame, Place& place) const;
  Status index_value(const std::string& text, const FrameInfo& frame, int& value) const;
  ArrayShape shape_of(const MapSymbol& array, const FrameInfo& frame) const;
  VariableValue value_of(const MapSymbol& symbol, const FrameInfo& frame) const;
  std::string element_text(const MapSymbol& array, const ArrayShape& shape, int index, const FrameInfo& frame) const;
  std::string scalar_text(const std::string& type, uint16_t word) const;
  uint16_t word_at(size_t address, const FrameInfo& frame) const;
  void set_word(size_t address, uint16_t value, const FrameInfo& frame);
  void set_string(size_t address, const std::string& text, const FrameInfo& frame);

  const LoadedProgram& program_;
  Machine& machine_;
};

// The type as the language spells it: INTEGER, BYTE or STRING.
std::string type_name(const std::string& map_type);
