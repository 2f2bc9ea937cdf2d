#include "translate.h"

#include <algorithm>

using namespace machine_code;

namespace {

bool is_comparison(uint8_t op) { return op >= OP_LT && op <= OP_GT; }

// The comparison that holds when `op` does not (for a branch taken on false).
uint8_t negated(uint8_t op) {
  switch (op) {
    case OP_LT: return OP_GE;
    case OP_LE: return OP_GT;
    case OP_EQ: return OP_NE;
    case OP_NE: return OP_EQ;
    case OP_GE: return OP_LT;
    default: return OP_LE;
  }
}

// The forms of fused arithmetic: where the operands come from and where the result goes.
enum Form : uint8_t {
  TOP_LITERAL,        // LIT k; op                      the top op k
  TOP_VARIABLE,       // GREF v; op                     the top op v
  VARIABLE_LITERAL_SET,  // GREF v; LIT k; op; GSET w   w = v op k
  LITERAL_VARIABLE,   // LIT k; GREF v; op              pushes k op v
  TOP_LITERAL_SET,    // LIT k; op; GSET w              w = top op k
  LOCAL_LITERAL,      // LREF o; LIT k; op              pushes o op k
  TOP_LOCAL,          // LREF o; op                     the top op o
  VARIABLE_VARIABLE,  // GREF v; GREF w; op             pushes v op w
  VARIABLE_VARIABLE_ADD,  // GREF v; GREF w; op; ADD      adds v op w to the top
};

// Handler ids by operation and form, in the order of the lists in opcodes.h; 0 where there is none.
uint8_t arithmetic_handler(uint8_t op, Form form) {
  switch (op) {
#define CASE(name, expression)                                                                    \
  case OP_##name: {                                                                              \
    const uint8_t handlers[] = {H_K_##name,    H_V_##name,  H_VKSET_##name, H_KV_##name,           \
                                H_KSET_##name, H_LK_##name, H_L_##name,     H_VV_##name,           \
                                H_VVADD_##name};                                                   \
    return handlers[form];                                                                       \
  }
    VM_FUSED_ARITHMETIC(CASE)
#undef CASE
#define CASE(name, expression)                                                                    \
  case OP_##name:                                                                                \
    return form == TOP_LITERAL ? H_K_##name                                                      \
           : form == VARIABLE_LITERAL_SET ? H_VKSET_##name                                       \
           : form == TOP_LITERAL_SET      ? H_KSET_##name                                        \
                                          : 0;
    VM_FUSED_DIVISION(CASE)
#undef CASE
    default: return 0;
  }
}

uint8_t comparison_handler(uint8_t op, char form) {
  switch (op) {
#define CASE(name, symbol)                                                                      \
  case OP_##name:                                                                               \
    return form == 'B'   ? H_BR_##name                                                        \
           : form == 'K' ? H_KBR_##name                                                       \
           : form == 'V' ? H_VKBR_##name                                                      \
           : form == 'L' ? H_LKBR_##name                                                      \
           : form == 'G' ? H_VBR_##name                                                       \
           : form == 'O' ? H_LBR_##name                                                       \
                         : H_LVBR_##name;
    VM_FUSED_COMPARISONS(CASE)
#undef CASE
    default: return 0;
  }
}

uint8_t for_handler(uint8_t op, bool step_variable, bool limit_variable) {
  switch (op) {
#define CASE(name, symbol)                                                            \
  case OP_##name:                                                                     \
    return step_variable ? (limit_variable ? H_FORVV_##name : H_FORVK_##name)         \
                         : (limit_variable ? H_FORKV_##name : H_FORKK_##name);
    VM_FOR_COMPARISONS(CASE)
#undef CASE
    default: return 0;
  }
}

class Translator {
 public:
  Translator(const DecodedCode& decoded, const VmImage& image)
      : plain_(decoded.insns), image_(image), size_(image.code.size()) {}

  std::vector<Insn> run() {
    std::vector<Insn> fast = plain_;
    for (size_t address = 0; address < size_; address++) fuse(address, fast[address]);
    // Two loads pushed at once would hide a longer sequence that starts at the
    // second one: the first load runs alone then.
    for (size_t address = 0; address < size_; address++) {
      const uint8_t h = fast[address].handler;
      if ((h == H_PUSH_KV || h == H_PUSH_VV) && fast[after(address)].count >= 3) fast[address] = plain_[address];
    }
    // A BR to a fused entry that branches runs that entry at once: both look
    // at the stop request only where the fused entry checks it does not fall.
    for (size_t address = 0; address < size_; address++) {
      if (plain_[address].op != OP_BR) continue;
      const size_t target = static_cast<size_t>(plain_[address].operand);
      if (target < size_ && branches(fast[target])) {
        fast[address] = fast[target];
        fast[address].count++;
      }
    }
    return fast;
  }

 private:
  // The op at `address` (OP_TRAP past the code or where the decoder left a trap).
  uint8_t op(size_t address) const { return address < size_ ? plain_[address].op : OP_TRAP; }
  int32_t operand(size_t address) const { return plain_[address].operand; }
  Handler handler(size_t address) const {
    return address < size_ && plain_[address].op != OP_TRAP ? INSTRUCTIONS[plain_[address].op].handler : H_TRAP;
  }
  size_t after(size_t address) const {
    const uint8_t code = op(address);
    return address + (code == OP_TRAP ? 1 : instruction_length(INSTRUCTIONS[code].operand));
  }
  bool is_load(size_t address) const { return handler(address) == H_GREF; }  // GREF and GREFS
  bool is_local_load(size_t address) const { return handler(address) == H_LREF; }  // LREF and LREFS
  bool is_literal(size_t address) const { return op(address) == OP_LIT; }
  bool is_conditional_branch(size_t address) const { return op(address) == OP_BRT || op(address) == OP_BRF; }

  static bool branches(const Insn& insn) {
    switch (insn.handler) {
#define CASE(name, symbol) \
  case H_BR_##name: case H_KBR_##name: case H_VKBR_##name: case H_LKBR_##name: case H_VBR_##name:     \
  case H_LBR_##name: case H_LVBR_##name:
      VM_FUSED_COMPARISONS(CASE)
#undef CASE
#define CASE(name, symbol) case H_FORKK_##name: case H_FORKV_##name: case H_FORVK_##name: case H_FORVV_##name:
      VM_FOR_COMPARISONS(CASE)
#undef CASE
      case H_FOR_STEP: return true;
      default: return false;
    }
  }

  // The stack check of the instructions from `start` on, `count` of them.
  void check_stack(Insn& insn, size_t start, unsigned count) const {
    int depth = 0, need = 0, grow = 0;
    size_t address = start;
    for (unsigned i = 0; i < count; i++) {
      const InstructionInfo& info = INSTRUCTIONS[op(address)];
      need = std::max(need, info.pops - depth);
      depth += info.pushes - info.pops;
      grow = std::max(grow, depth);
      address = op(address) == OP_BR ? static_cast<size_t>(operand(address)) : after(address);
    }
    set_stack_check(insn, static_cast<unsigned>(need), static_cast<unsigned>(grow), image_);
  }

  void make(Insn& insn, size_t start, uint8_t handler, unsigned count, int32_t operand, int32_t x, int32_t y,
            int32_t z, size_t next) const {
    insn.handler = handler;
    insn.count = static_cast<uint8_t>(count);
    insn.operand = operand;
    insn.x = x;
    insn.y = y;
    insn.z = z;
    insn.next = static_cast<uint32_t>(next);
    check_stack(insn, start, count);
  }

  void fuse(size_t a, Insn& insn) const {
    if (fuse_for(a, insn) || fuse_five(a, insn) || fuse_four(a, insn) || fuse_three(a, insn) || fuse_two(a, insn))
      return;
  }

  // GREF v; LIT|GREF step; ADD; BR t   and at t:   GSET v; GREF v; LIT|GREF limit; LE|GE; BRT body
  bool fuse_for(size_t a, Insn& insn) const {
    const size_t s = after(a), add = after(s), br = after(add);
    if (!is_load(a) || op(a) == OP_GREFS || !(is_literal(s) || op(s) == OP_GREF) || op(add) != OP_ADD ||
        op(br) != OP_BR)
      return false;
    const int32_t v = operand(a);
    const size_t set = static_cast<size_t>(operand(br)), load = after(set), limit = after(load), cmp = after(limit),
                 branch = after(cmp);
    if (op(set) != OP_GSET || operand(set) != v) return false;
    if (op(load) == OP_GREF && operand(load) == v && (is_literal(limit) || op(limit) == OP_GREF) &&
        (op(cmp) == OP_LE || op(cmp) == OP_GE) && op(branch) == OP_BRT) {
      make(insn, a, for_handler(op(cmp), op(s) == OP_GREF, op(limit) == OP_GREF), 9, v, operand(s), operand(limit),
           operand(branch), after(branch));
      return true;
    }
    if (op(load) == OP_GREF && operand(load) == v && is_literal(s)) {
      make(insn, a, H_FOR_STEP, 6, v, operand(s), 0, 0, after(load));
      return true;
    }
    return false;
  }

  // LIT array; GREF index; LIT k; ADD; AREF1|AREF1S
  bool fuse_five(size_t a, Insn& insn) const {
    const size_t b = after(a), c = after(b), d = after(c), e = after(d);
    if (!is_literal(a) || !is_load(b) || !is_literal(c) || op(d) != OP_ADD || handler(e) != H_AREF1) return false;
    make(insn, a, H_ALOAD_KVADD, 5, operand(a), operand(b), operand(c), 0, after(e));
    return true;
  }

  bool fuse_four(size_t a, Insn& insn) const {
    const size_t b = after(a), c = after(b), d = after(c);
    // LREF o; LIT k|GREF v; comparison; BRT|BRF target
    if (is_local_load(a) && (is_literal(b) || is_load(b)) && is_comparison(op(c)) && is_conditional_branch(d)) {
      const uint8_t comparison = op(d) == OP_BRT ? op(c) : negated(op(c));
      make(insn, a, comparison_handler(comparison, is_literal(b) ? 'L' : 'W'), 4, operand(a), operand(b), 0,
           operand(d), after(d));
      return true;
    }
    // GREF v; LIT k; comparison; BRT|BRF target
    if (is_load(a) && is_literal(b) && is_comparison(op(c)) && is_conditional_branch(d)) {
      const uint8_t comparison = op(d) == OP_BRT ? op(c) : negated(op(c));
      make(insn, a, comparison_handler(comparison, 'V'), 4, operand(a), operand(b), 0, operand(d), after(d));
      return true;
    }
    // GREF v; LIT k; operation; GSET w
    if (is_load(a) && is_literal(b) && op(d) == OP_GSET && divisor_allowed(op(c), operand(b))) {
      if (const uint8_t h = arithmetic_handler(op(c), VARIABLE_LITERAL_SET)) {
        make(insn, a, h, 4, operand(a), operand(b), operand(d), 0, after(d));
        return true;
      }
    }
    // GREF v; GREF w; op; ADD
    if (is_load(a) && is_load(b) && op(d) == OP_ADD && op(c) != OP_DIV && op(c) != OP_REM) {
      if (const uint8_t h = arithmetic_handler(op(c), VARIABLE_VARIABLE_ADD)) {
        make(insn, a, h, 4, operand(a), operand(b), 0, 0, after(d));
        return true;
      }
    }
    // LIT base; GREF index; LIT value; ASET1|ASET1S|ASET1B
    if (is_literal(a) && is_load(b) && is_literal(c) && (handler(d) == H_ASET1 || op(d) == OP_ASET1B)) {
      make(insn, a, op(d) == OP_ASET1B ? H_ASTORE_KVKB : H_ASTORE_KVK, 4, operand(a), operand(b), operand(c), 0,
           after(d));
      return true;
    }
    return false;
  }

  bool fuse_three(size_t a, Insn& insn) const {
    const size_t b = after(a), c = after(b);
    // LIT k; op; GSET w
    if (is_literal(a) && op(c) == OP_GSET && divisor_allowed(op(b), operand(a))) {
      if (const uint8_t h = arithmetic_handler(op(b), TOP_LITERAL_SET)) {
        make(insn, a, h, 3, operand(a), operand(c), 0, 0, after(c));
        return true;
      }
    }
    // LIT k; GREF v; op    LREF o; LIT k; op    GREF v; GREF w; op
    const Form form = is_literal(a) && is_load(b)         ? LITERAL_VARIABLE
                      : is_local_load(a) && is_literal(b) ? LOCAL_LITERAL
                      : is_load(a) && is_load(b)          ? VARIABLE_VARIABLE
                                                          : TOP_LITERAL;
    if (form != TOP_LITERAL && op(c) != OP_DIV && op(c) != OP_REM) {
      if (const uint8_t h = arithmetic_handler(op(c), form)) {
        make(insn, a, h, 3, operand(a), operand(b), 0, 0, after(c));
        return true;
      }
    }
    // LIT k; comparison; BRT|BRF target    GREF v; ...    LREF o; ...
    if ((is_literal(a) || is_load(a) || is_local_load(a)) && is_comparison(op(b)) && is_conditional_branch(c)) {
      const uint8_t comparison = op(c) == OP_BRT ? op(b) : negated(op(b));
      const char form = is_literal(a) ? 'K' : is_load(a) ? 'G' : 'O';
      make(insn, a, comparison_handler(comparison, form), 3, operand(a), 0, 0, operand(c), after(c));
      return true;
    }
    // LIT base; GREF index; AREF1|AREF1S|AREF1B
    if (is_literal(a) && is_load(b) && (handler(c) == H_AREF1 || op(c) == OP_AREF1B)) {
      make(insn, a, op(c) == OP_AREF1B ? H_ALOAD_KVB : H_ALOAD_KV, 3, operand(a), operand(b), 0, 0, after(c));
      return true;
    }
    return false;
  }

  bool fuse_two(size_t a, Insn& insn) const {
    const size_t b = after(a);
    if (is_comparison(op(a)) && is_conditional_branch(b)) {
      const uint8_t comparison = op(b) == OP_BRT ? op(a) : negated(op(a));
      make(insn, a, comparison_handler(comparison, 'B'), 2, 0, 0, 0, operand(b), after(b));
      return true;
    }
    if (is_literal(a) && divisor_allowed(op(b), operand(a))) {
      if (const uint8_t h = arithmetic_handler(op(b), TOP_LITERAL)) {
        make(insn, a, h, 2, operand(a), 0, 0, 0, after(b));
        return true;
      }
    }
    if ((is_load(a) || is_local_load(a)) && op(b) != OP_DIV && op(b) != OP_REM) {
      if (const uint8_t h = arithmetic_handler(op(b), is_load(a) ? TOP_VARIABLE : TOP_LOCAL)) {
        make(insn, a, h, 2, operand(a), 0, 0, 0, after(b));
        return true;
      }
    }
    if ((is_literal(a) || is_load(a)) && is_load(b)) {
      make(insn, a, is_literal(a) ? H_PUSH_KV : H_PUSH_VV, 2, operand(a), operand(b), 0, 0, after(b));
      return true;
    }
    return false;
  }

  // DIV and REM fuse only with a literal divisor other than 0, so they cannot fail.
  static bool divisor_allowed(uint8_t op, int32_t divisor) {
    return (op != OP_DIV && op != OP_REM) || static_cast<uint16_t>(divisor) != 0;
  }

  const std::vector<Insn>& plain_;
  const VmImage& image_;
  const size_t size_;
};

}  // namespace

std::vector<Insn> translate_code(const DecodedCode& decoded, const VmImage& image) {
  return Translator(decoded, image).run();
}
