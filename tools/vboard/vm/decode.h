// The code checked and decoded once, when the image is loaded: one decoded
// instruction for every code address (a branch may land on any byte), so that
// the machine's loop checks only what depends on the values it runs with.
//
// What the code alone decides is settled here: the operand lies inside the
// code, a branch lands inside the code, a variable index lies inside the
// variable area, a device number is known, and how many words the instruction
// takes from the stack and adds to it. An instruction that fails such a check
// becomes a trap: running it stops the program with the error the instruction
// would have raised, at its address, so a program behaves as it would on the
// board up to that point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "opcodes.h"

constexpr uint8_t OP_TRAP = machine_code::OP_COUNT;

// The stack words an instruction needs below the top (`need`) and the room it
// needs above it (`grow`, the words it may add) are checked as one comparison
// of the stack top, a memory address: base + need <= top <= end - grow, that
// is, top - low <= span as unsigned numbers, with low = base + need. An
// instruction that can never have both gets a low above any top, so it always
// fails the check; which error it is, the counts say.
struct Insn {
  uint8_t op;       // an Opcode, or OP_TRAP
  uint8_t handler;  // where the machine's loop runs it (a machine_code::Handler)
  uint16_t need;  // stack words it takes: fewer is an underflow, else a failed check is an overflow
  uint32_t low;
  uint16_t span;   // at most the stack's words, which a 16-bit address space holds
  uint8_t count;   // how many instructions of the image it runs: 1, or more in translated code
  int32_t operand;  // branch: target address; variable: its index; frame: the signed offset;
                    // LIT: the word; other byte operands: the byte; trap: its index in `traps`
  // Only in translated code (translate.h), where one entry may stand for several instructions:
  int32_t x, y, z;  // its further operands
  uint32_t next;    // where it goes on when it does not branch
};

// A decoded instruction, before the stack check is set.
inline Insn decoded_insn(uint8_t op, uint8_t handler, uint16_t need, int32_t operand) {
  return Insn{op, handler, need, 0, 0, 1, operand, 0, 0, 0, 0};
}

struct Trap {
  size_t address;  // where the error is reported
  std::string reason;
};

// Sets the one-comparison stack check above for an instruction that takes
// `need` words and may add `grow`, on the image's stack.
void set_stack_check(Insn& insn, unsigned need, unsigned grow, const VmImage& image);

struct DecodedCode {
  // insns[a] decodes the bytes from address a; insns[code size] is the trap for
  // running off the end, and traps of branches leading out of the code follow it.
  std::vector<Insn> insns;
  std::vector<Trap> traps;
};

static_assert(sizeof(Insn) == 32, "an entry the loop indexes with a shift");

DecodedCode decode_code(const VmImage& image);
