/*
 * Turns an image's code into a table of decoded instructions. run decodes at each address in turn,
 * and decode returns a trap where the opcode, length, variable or device check fails. A branch out
 * of the code keeps its own entry but targets a trap held in branch_traps_. Those traps are
 * appended last, because entry a has to stay the one for address a.
 */
#include "decode.h"

#include <cstdio>

using namespace machine_code;

// With 10 variables, 100 stack words, need 2 and grow 1, low is 12 and span 97, so tops 12 to 109
// pass. When need + grow exceeds the capacity, low is one past the highest top, and the unsigned
// difference wraps above a span of 0.
void set_stack_check(Insn& insn, unsigned need, unsigned grow, const VmImage& image) {
  const unsigned capacity = image.stack_words;
  const bool possible = need + grow <= capacity;
  insn.need = static_cast<uint16_t>(need);
  insn.low = static_cast<uint32_t>(image.variables.size() + (possible ? need : capacity + 1));
  insn.span = static_cast<uint16_t>(possible ? capacity - grow - need : 0);
}

namespace {

std::string hex(size_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*zx", digits, value);
  return text;
}

class Decoder {
 public:
  Decoder(const VmImage& image, DecodedCode& out) : image_(image), code_(image.code), out_(out) {}

  void run() {
    const size_t size = code_.size();
    out_.insns.reserve(size + 1);
    for (size_t address = 0; address < size; address++) out_.insns.push_back(decode(address));
    out_.insns.push_back(trap(size, "code address outside the program"));
    out_.insns.insert(out_.insns.end(), branch_traps_.begin(), branch_traps_.end());
  }

 private:
  // The reason is stored first, so the operand is the index of the last entry. Taking and adding
  // no words, a trap passes the stack check at any depth and its own reason is reported.
  Insn trap(size_t address, const std::string& reason) {
    out_.traps.push_back(Trap{address, reason});
    return with_stack_check(decoded_insn(OP_TRAP, H_TRAP, 0, static_cast<int32_t>(out_.traps.size() - 1)), 0);
  }

  Insn with_stack_check(Insn insn, unsigned grow) const {
    set_stack_check(insn, insn.need, grow, image_);
    return insn;
  }

  // A stack count of the table, with the byte operand where the count depends on it.
  static uint16_t count(int8_t entry, unsigned operand) {
    if (entry == STACK_OPERAND) return static_cast<uint16_t>(operand);
    if (entry == STACK_OPERAND_PLUS_ONE) return static_cast<uint16_t>(operand + 1);
    return entry == STACK_VARIES ? 0 : static_cast<uint16_t>(entry);
  }

  Insn decode(size_t address) {
    const uint8_t op = code_[address];
    if (op >= OP_COUNT) return trap(address, "unknown instruction " + hex(op, 2));
    const InstructionInfo& info = INSTRUCTIONS[op];
    // Must come before the operand bytes are read, since the last addresses may have none after
    // them.
    if (address + instruction_length(info.operand) > code_.size())
      return trap(address, "code address outside the program");
    const unsigned byte = info.operand == OPERAND_NONE ? 0 : code_[address + 1];
    const unsigned word = info.operand >= OPERAND_WORD ? byte | (code_[address + 2] << 8) : 0;

    Insn insn = decoded_insn(op, info.handler, count(info.pops, byte), 0);
    // Only the net gain needs room: taking 2 words and pushing 3 grows the stack by 1, taking 2
    // and pushing 1 by 0.
    const unsigned pushes = count(info.pushes, byte);
    // A call's linkage words depend on what it calls: the call checks their room itself.
    const unsigned grow = pushes > insn.need ? pushes - insn.need : 0;
    switch (info.operand) {
      case OPERAND_NONE: break;
      case OPERAND_BYTE:
        // A frame offset is signed: byte fe becomes -2, elsewhere 254.
        insn.operand = info.operand_class == CLASS_FRAME ? static_cast<int8_t>(byte) : static_cast<int32_t>(byte);
        break;
      case OPERAND_WORD: insn.operand = static_cast<int32_t>(word); break;
      case OPERAND_BRANCH: insn.operand = branch_target(address, static_cast<int16_t>(word)); break;
    }
    insn = with_stack_check(insn, grow);
    switch (info.operand_class) {
      case CLASS_VARIABLE:
        if (word >= image_.variables.size())
          return trap(address, "variable " + hex(word, 4) + " outside the variable area");
        break;
      case CLASS_DEVICE:
        if (byte > 1) return trap(address, unknown_device(byte));
        break;
      case CLASS_INPUT:
        if (byte != 0) return trap(address, unknown_device(byte));
        break;
      default: break;
    }
    return insn;
  }

  static std::string unknown_device(unsigned device) { return "unknown device " + std::to_string(device); }

  // A branch out of the code leads to a trap of its own, reported at the branch:
  // only a branch taken is an error.
  int32_t branch_target(size_t address, int16_t offset) {
    // Offsets count from the end of the 3-byte branch: at address 10, offset -3 leads back to 10.
    const long target = static_cast<long>(address) + 3 + offset;
    if (target >= 0 && static_cast<size_t>(target) < code_.size()) return static_cast<int32_t>(target);
    branch_traps_.push_back(trap(address, "branch outside the program"));
    // Read after the push: with 100 code bytes the end trap is entry 100 and the first branch trap
    // 101.
    return static_cast<int32_t>(code_.size() + branch_traps_.size());
  }

  const VmImage& image_;
  const std::vector<uint8_t>& code_;
  DecodedCode& out_;
  std::vector<Insn> branch_traps_;  // placed after the end trap
};

}  // namespace

DecodedCode decode_code(const VmImage& image) {
  DecodedCode decoded;
  Decoder(image, decoded).run();
  return decoded;
}
