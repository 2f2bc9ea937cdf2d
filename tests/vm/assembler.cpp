/*
 * Collects instruction bytes through chained calls and turns them into a whole image in bytes().
 * An operand that depends on a label or a string is first written as zero and noted with its
 * offset, so code can refer to labels placed later. bytes() patches a copy of the code, appends
 * the strings, packs the data words into records and fills in the 30-byte header. The assembler
 * itself stays unchanged, so bytes() can be called again.
 */
#include "assembler.h"

#include <stdexcept>

using namespace machine_code;

namespace {
// Low byte first; bits above 16 are dropped, so a negative operand is stored in two's complement:
// -2 becomes FE FF.
void put_word(std::vector<uint8_t>& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void append_word(std::vector<uint8_t>& bytes, unsigned value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}
}  // namespace

Assembler& Assembler::op(Opcode code) {
  code_.push_back(static_cast<uint8_t>(code));
  return *this;
}

Assembler& Assembler::op(Opcode code, int byte_operand) {
  code_.push_back(static_cast<uint8_t>(code));
  code_.push_back(static_cast<uint8_t>(byte_operand));
  return *this;
}

Assembler& Assembler::word(Opcode code, int word_operand) {
  code_.push_back(static_cast<uint8_t>(code));
  append_word(code_, static_cast<unsigned>(word_operand));
  return *this;
}

Assembler& Assembler::branch(Opcode code, const std::string& label) {
  word(code, 0);
  fixups_.push_back({code_.size() - 2, label, true});
  return *this;
}

Assembler& Assembler::lit_label(const std::string& label) {
  word(OP_LIT, 0);
  fixups_.push_back({code_.size() - 2, label, false});
  return *this;
}

Assembler& Assembler::lit_string(const std::string& text) {
  word(OP_LIT, 0);
  strings_.push_back({code_.size() - 2, text});
  return *this;
}

Assembler& Assembler::label(const std::string& name) {
  labels_[name] = code_.size();
  return *this;
}

Assembler& Assembler::align() {
  if (code_.size() % 2) code_.push_back(0);
  return *this;
}

Assembler& Assembler::raw(std::initializer_list<uint8_t> bytes) {
  code_.insert(code_.end(), bytes);
  return *this;
}

size_t Assembler::address_of(const std::string& label) const {
  const auto found = labels_.find(label);
  if (found == labels_.end()) throw std::logic_error("undefined label " + label);
  return found->second;
}

std::vector<uint8_t> Assembler::bytes() const {
  std::vector<uint8_t> code = code_;
  for (const Fixup& fixup : fixups_) {
    const auto found = labels_.find(fixup.label);
    if (found == labels_.end()) throw std::logic_error("undefined label " + fixup.label);
    // A branch counts from the byte after its operand: with the opcode at 10 and the operand at
    // 11, a label at 5 gives 5 - 13 = -8. lit_label stores the plain address.
    const long target = static_cast<long>(found->second);
    put_word(code, fixup.at,
             static_cast<unsigned>(fixup.relative ? target - static_cast<long>(fixup.at + 2) : target));
  }
  // Runs after the fixups, since it grows the code. The top bit sets these operands apart from
  // label addresses: after 20 bytes of code, "ab" gets 0x8014 and, with its closing zero, the next
  // string 0x8017.
  for (const auto& [at, text] : strings_) {
    put_word(code, at, 0x8000u | code.size());
    code.insert(code.end(), text.begin(), text.end());
    code.push_back(0);
  }

  std::vector<uint8_t> records;
  // Each run of non-zero words becomes its start index, its length and the words: {8, 8, 0, 5}
  // gives 0, 2, 8, 8, 3, 1, 5.
  for (size_t i = 0; i < data.size();) {
    if (data[i] == 0) {
      i++;
      continue;
    }
    size_t end = i;
    while (end < data.size() && data[end] != 0) end++;
    append_word(records, static_cast<unsigned>(i));
    append_word(records, static_cast<unsigned>(end - i));
    for (; i < end; i++) append_word(records, data[i]);
  }

  // The records start at an even offset, so 7 bytes of code put them at 38, while the header's
  // code length stays 7.
  const size_t data_offset = 30 + ((code.size() + 1) & ~size_t{1});
  std::vector<uint8_t> image(30, 0);
  const char magic[] = "QKBASIC";
  std::copy(magic, magic + 8, image.begin());
  put_word(image, 8, version);
  image[10] = target;
  put_word(image, 12, 30);
  put_word(image, 14, static_cast<unsigned>(code.size()));
  put_word(image, 16, static_cast<unsigned>(entry_));
  put_word(image, 18, static_cast<unsigned>(data_offset));
  put_word(image, 20, static_cast<unsigned>(records.size()));
  put_word(image, 22, variable_words);
  put_word(image, 24, stack_words);
  put_word(image, 26, heap_bytes);
  put_word(image, 28, heap_handles);
  // Copied into place rather than inserted: GCC 12 takes the insert of a
  // 30-byte vector for a read past its end (-Warray-bounds).
  image.resize(30 + code.size());
  std::copy(code.begin(), code.end(), image.begin() + 30);
  if (!records.empty()) {
    image.resize(data_offset, 0);
    image.insert(image.end(), records.begin(), records.end());
  }
  return image;
}
