// Builds ".bai" image bytes by hand for the machine's tests: instructions with
// labels for branches and calls, string texts, the variable area's initial
// data and every header field.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "opcodes.h"

using machine_code::Opcode;

class Assembler {
 public:
  // Header fields, all adjustable so tests can damage them.
  uint8_t target = 1;
  uint16_t version = 1;
  uint16_t variable_words = 0;
  uint16_t stack_words = 100;
  uint16_t heap_bytes = 1024;
  uint16_t heap_handles = 32;
  std::vector<uint16_t> data;  // initial variable words (zeros are left out of the records)

  Assembler& op(Opcode code);
  Assembler& op(Opcode code, int byte_operand);
  Assembler& word(Opcode code, int word_operand);
  Assembler& branch(Opcode code, const std::string& label);
  Assembler& lit_label(const std::string& label);  // LIT of a label's code address
  Assembler& lit_string(const std::string& text);  // LIT of a literal placed after the code
  Assembler& label(const std::string& name);
  Assembler& align();  // pads to an even address, as functions start
  Assembler& entry_here() {
    entry_ = code_.size();
    return *this;
  }
  Assembler& raw(std::initializer_list<uint8_t> bytes);
  size_t address_of(const std::string& label) const;  // of a label placed already

  std::vector<uint8_t> bytes() const;

 private:
  struct Fixup {
    size_t at;
    std::string label;
    bool relative;
  };
  std::vector<uint8_t> code_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<std::pair<size_t, std::string>> strings_;
  size_t entry_ = 0;
};
