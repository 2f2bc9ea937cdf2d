#include "machine.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "line_map.h"
#include "vm_error.h"
#include "opcodes.h"
#include "routines.h"

namespace {

std::string hex4(size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zx", value);
  return text;
}

Value truth(bool condition) { return Value{static_cast<uint16_t>(condition ? 1 : 0), false}; }
Value integer(int value) { return Value{static_cast<uint16_t>(value), false}; }

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// The loop looks at the stop request at the first taken branch or call after
// every so many instructions: every loop and every recursion passes one.
constexpr uint64_t STOP_POLL_INSTRUCTIONS = 8192;

}  // namespace

std::string integer_text(int16_t value) { return std::to_string(value); }

int16_t integer_value(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) i++;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
    value = (value * 10 + (text[i] - '0')) & 0xFFFF;
  return static_cast<int16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
}

Machine::Machine(const VmImage& image, VmConsole& console, const VmOptions& options)
    : image_(image),
      console_(console),
      options_(options),
      decoded_(decode_code(image)),
      memory_(image.variables.begin(), image.variables.end()),
      stack_base_(image.variables.size()),
      stack_end_(image.variables.size() + image.stack_words),
      top_(stack_base_),
      fp_(stack_base_),
      pc_(image.entry),
      heap_(image.heap_bytes, image.heap_handles),
      screen_(image.target),
      random_state_(options.random_seed) {
  memory_.resize(stack_end_, 0);
  for (Insn& insn : decoded_.insns) insn.handler = handler_of(insn.op);
}

bool Machine::run(std::string& error) { return resume(error) == RunEnd::HALTED; }

RunEnd Machine::resume(std::string& error) {
  if (failed_) {
    error = failure_;
    return RunEnd::FAILED;
  }
  try {
    const bool halted = options_.observer ? execute<true>() : execute<false>();
    return halted ? RunEnd::HALTED : RunEnd::PAUSED;
  } catch (const VmError& fault) {
    failed_ = true;
    failure_ = error_text(fault.what());
    error = failure_;
    return RunEnd::FAILED;
  }
}

// ---- a debugger's view

std::vector<CallFrame> Machine::call_stack() const {
  std::vector<CallFrame> frames;
  size_t pc = pc_, fp = fp_;
  // The linkage words were checked when each call was made; a program may have
  // overwritten them since, so they are read with bounds checked.
  for (size_t depth = entries_.size(); depth > 0; depth--) {
    frames.push_back(CallFrame{entries_[depth - 1], pc, fp});
    pc = global_word(fp + 1);
    fp = global_word(fp + 2);
  }
  frames.push_back(CallFrame{0, pc, fp});
  return frames;
}

size_t Machine::checked_address(size_t address) const {
  if (address >= memory_.size()) throw std::out_of_range("address " + hex4(address) + " outside memory");
  return address;
}

uint16_t Machine::global_word(size_t index) const { return word_at(checked_address(index)); }

void Machine::set_global_word(size_t index, uint16_t value) { store(checked_address(index), integer(value)); }

size_t Machine::frame_address(const CallFrame& frame, int offset) const {
  const long address = static_cast<long>(frame.frame) + offset;
  return address < 0 ? memory_.size() : static_cast<size_t>(address);
}

uint16_t Machine::frame_word(const CallFrame& frame, int offset) const {
  return global_word(frame_address(frame, offset));
}

void Machine::set_frame_word(const CallFrame& frame, int offset, uint16_t value) {
  set_global_word(frame_address(frame, offset), value);
}

void Machine::set_global_string(size_t index, const std::string& text) {
  const size_t address = checked_address(index);
  store(address, new_string(text));
}

void Machine::set_frame_string(const CallFrame& frame, int offset, const std::string& text) {
  set_global_string(frame_address(frame, offset), text);
}

std::string Machine::error_text(const std::string& fault) const {
  if (options_.line_map) {
    if (const SourceLine* line = options_.line_map->find(pc_))
      return "run-time error in " + line->file + ", line " + std::to_string(line->line) + ": " + fault +
             " (code " + hex4(pc_) + ")";
  }
  return "run-time error at " + hex4(pc_) + ": " + fault;
}

void Machine::check_stop_request() const {
  if (options_.stop_request && *options_.stop_request) throw VmError("interrupted");
  if (options_.peripherals && !options_.peripherals->keep_running(screen_)) throw VmError("interrupted");
}

// The loop's look at the stop request, which also ends a program at the
// instruction limit; returns the count at which the loop looks again.
uint64_t Machine::poll_stop(uint64_t count) {
  instructions_ = count;
  const uint64_t limit = options_.instruction_limit;
  if (limit && count >= limit) throw VmError("instruction limit");
  check_stop_request();
  const uint64_t next = count + STOP_POLL_INSTRUCTIONS;
  return limit && limit < next ? limit : next;
}

void Machine::wait_vsync() {
  if (options_.peripherals && !options_.peripherals->wait_vsync(screen_)) throw VmError("interrupted");
}

int Machine::gamepad(int pad) { return options_.peripherals ? options_.peripherals->gamepad(pad) : 0; }

void Machine::sound(int frequency) {
  if (options_.peripherals) options_.peripherals->sound(frequency);
}

Value Machine::new_string(const std::string& text) {
  const uint16_t ref = heap_.create(text.substr(0, STRING_CHARS_MAX));
  return Value{ref, ref != 0};
}

// ---- stack and memory words

void Machine::push(Value value) { memory_[top_++] = value.word | (value.owned ? OWNED : 0); }

Value Machine::pop() {
  const uint32_t slot = memory_[--top_];
  return Value{static_cast<uint16_t>(slot), (slot & OWNED) != 0};
}

int16_t Machine::pop_int() {
  const Value value = pop();
  drop(value);
  return static_cast<int16_t>(value.word);
}

void Machine::drop(Value value) {
  if (value.owned) heap_.release(value.word);
}

Value Machine::load(size_t address) {
  const uint32_t slot = memory_[address];
  if (slot & OWNED) heap_.retain(static_cast<uint16_t>(slot));
  return Value{static_cast<uint16_t>(slot), (slot & OWNED) != 0};
}

void Machine::store(size_t address, Value value) {
  if (memory_[address] & OWNED) heap_.release(static_cast<uint16_t>(memory_[address]));
  memory_[address] = value.word | (value.owned ? OWNED : 0);
}

void Machine::discard_to(size_t new_top) {
  while (top_ > new_top) drop(pop());
}

size_t Machine::frame_slot(int offset) const {
  const long address = static_cast<long>(fp_) + offset;
  if (address < static_cast<long>(stack_base_) || address >= static_cast<long>(top_))
    throw VmError("frame slot outside the stack");
  return static_cast<size_t>(address);
}

// ---- arrays: two header words below the first element hold dim1 and the element count

uint16_t Machine::word_at(size_t address) const { return static_cast<uint16_t>(memory_[address]); }

Machine::Array Machine::array_at(uint16_t base, bool bytes) const {
  const size_t header = static_cast<size_t>(base) - 2;
  if (base < 2 || base > memory_.size()) throw VmError("array outside memory");
  const Array array{base, word_at(header), word_at(header + 1)};
  const size_t end = base + (bytes ? (array.count + 1u) / 2 : array.count);
  const bool in_variables = end <= stack_base_;
  const bool in_stack = header >= stack_base_ && end <= top_;
  if (!in_variables && !in_stack) throw VmError("array outside memory");
  return array;
}

// Element (i, j) lies at i + j * dim1; indexes count from 0.
size_t Machine::element(const Array& array, int first, int second, bool two) const {
  const long index = two ? static_cast<long>(second) * array.dim1 + first : first;
  const bool first_ok = first >= 0 && (!two || first < array.dim1);
  if (!first_ok || second < 0 || index >= array.count) throw VmError("index out of range");
  return static_cast<size_t>(index);
}

uint8_t Machine::byte_at(size_t base, size_t index) const {
  return static_cast<uint8_t>(word_at(base + index / 2) >> (8 * (index % 2)));
}

void Machine::array_load(bool two, bool bytes) {
  const int second = two ? pop_int() : 0;
  const int first = pop_int();
  const Array array = array_at(static_cast<uint16_t>(pop_int()), bytes);
  const size_t index = element(array, first, second, two);
  push(bytes ? integer(byte_at(array.base, index)) : load(array.base + index));
}

void Machine::array_store(bool two, bool bytes) {
  Value value = pop();
  const int second = two ? pop_int() : 0;
  const int first = pop_int();
  const Array array = array_at(static_cast<uint16_t>(pop_int()), bytes);
  const size_t index = element(array, first, second, two);
  if (!bytes) return store(array.base + index, value);
  drop(value);
  store_array_byte(array.base, index, value.word);
}

void Machine::store_array_byte(size_t base, size_t index, uint16_t value) {
  const size_t word = base + index / 2;
  const unsigned shift = 8 * (index % 2);
  const unsigned kept = word_at(word) & ~(0xFFu << shift);
  store(word, integer(static_cast<int>(kept | ((value & 0xFFu) << shift))));
}

std::vector<uint16_t> Machine::array_words(uint16_t base) const {
  const Array array = array_at(base, false);
  std::vector<uint16_t> words(array.count);
  for (size_t i = 0; i < words.size(); i++) words[i] = word_at(array.base + i);
  return words;
}

std::vector<uint8_t> Machine::array_bytes(uint16_t base) const {
  const Array array = array_at(base, true);
  std::vector<uint8_t> bytes(array.count);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = byte_at(array.base, i);
  return bytes;
}

// ---- strings

std::string Machine::text_of(uint16_t ref) const {
  if (ref == 0) return "";
  if (ref & 0x8000) {
    const size_t start = ref & 0x7FFF;
    for (size_t end = start; end < image_.code.size(); end++)
      if (image_.code[end] == 0) return std::string(image_.code.begin() + start, image_.code.begin() + end);
    throw VmError("invalid string reference");
  }
  const std::string* text = heap_.text(ref);
  if (!text) throw VmError("invalid string reference");
  return *text;
}

unsigned Machine::next_random() {
  // xorshift; without --seed a fixed seed: a board without a clock starts the same way every time
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  return random_state_ >> 8;
}

// ---- calls: pc_ is the address after the CALL

void Machine::call(uint8_t argc) {
  const size_t routine_slot = top_ - argc - 1;
  const uint16_t value = word_at(routine_slot);
  if (value & 1) return call_routine(value, argc, routine_slot);
  if (value >= image_.code.size() || image_.code[value] != OP_RESERVE)
    throw VmError("unknown routine " + hex4(value));
  // The routine value's slot becomes the result slot. It starts out as 0, so
  // a function that never assigns its result returns 0 or the empty string,
  // not its own address, which could pass for a live heap handle.
  store(routine_slot, Value{});
  // The frame pointer rests on the last argument; the linkage words follow it.
  if (stack_end_ - top_ < 2) throw VmError("stack overflow");
  const size_t frame = top_ - 1;
  push(integer(static_cast<int>(pc_)));
  push(integer(static_cast<int>(fp_)));
  fp_ = frame;
  entries_.push_back(value);
  pc_ = value;
}

void Machine::call_routine(uint16_t value, uint8_t argc, size_t routine_slot) {
  const Routine* routine = find_routine(image_.target, value >> 1);
  if (!routine) throw VmError("unknown routine " + hex4(value));
  if (std::strlen(routine->arguments) != argc)
    throw VmError(std::string("wrong number of arguments for ") + routine->name);
  arguments_.clear();
  for (size_t address = routine_slot + 1; address < top_; address++)
    arguments_.push_back(Value{word_at(address), (memory_[address] & OWNED) != 0});
  const Value result = routine->run(*this, arguments_.data());
  discard_to(routine_slot);
  if (routine->has_result) push(result);
}

// The return address points just after the CALL, whose operand tells how many
// arguments to remove with the frame.
void Machine::return_from_routine(bool with_result) {
  if (entries_.empty()) throw VmError("return outside a routine");
  if (fp_ + 2 >= top_) throw VmError("damaged call linkage");
  const size_t return_pc = word_at(fp_ + 1);
  const size_t caller_fp = word_at(fp_ + 2);
  if (return_pc < 2 || return_pc > image_.code.size() || image_.code[return_pc - 2] != OP_CALL ||
      caller_fp > fp_ || fp_ < stack_base_ + image_.code[return_pc - 1])
    throw VmError("damaged call linkage");
  const size_t routine_slot = fp_ - image_.code[return_pc - 1];
  discard_to(routine_slot + (with_result ? 1 : 0));
  fp_ = caller_fp;
  pc_ = return_pc;
  entries_.pop_back();
}

// ---- console

void Machine::write_text(int device, const std::string& text) {
  if (device > 1) throw VmError("unknown device " + std::to_string(device));
  for (char ch : text) {
    console_.write_byte(device, static_cast<uint8_t>(ch));
    column_[device] = (ch == '\n' || ch == '\r') ? 0 : column_[device] + 1;
  }
}

// Print zones are 8 columns wide; a tab always moves at least one column. The
// decoder lets only devices 0 and 1 through to PRINTT and PRINTN, and only 0 to input.
void Machine::tab(int device) {
  write_text(device, std::string(8 - column_[device] % 8, ' '));
}

void Machine::newline(int device) {
  write_text(device, device == 0 && !options_.host_console ? "\r\n" : "\n");
}

void Machine::get_line() {
  line_.clear();
  line_position_ = 0;
  const bool echo = !options_.host_console;
  bool got_any = false;
  for (;;) {
    if (options_.peripherals && console_.input_fd() >= 0 &&
        !options_.peripherals->wait_for_input(console_.input_fd(), screen_))
      throw VmError("interrupted");
    check_stop_request();
    const int byte = console_.read_byte();
    if (byte < 0) {
      check_stop_request();  // a signal also ends the wait for input
      if (!got_any) throw VmError("end of input");
      break;
    }
    got_any = true;
    if (byte == '\n' && skip_lf_ && line_.empty()) {
      skip_lf_ = false;
      got_any = false;
      continue;
    }
    skip_lf_ = false;
    if (byte == '\r' || byte == '\n') {
      skip_lf_ = byte == '\r';
      break;
    }
    if (byte == 8 || byte == 127) {
      if (!line_.empty()) {
        line_.pop_back();
        if (echo) write_text(0, "\b \b");
      }
      continue;
    }
    line_ += static_cast<char>(byte);
    if (echo) write_text(0, std::string(1, static_cast<char>(byte)));
  }
  if (echo) newline(0);
}

std::string Machine::next_field() {
  if (line_position_ > line_.size()) return "";
  size_t end = line_.find(',', line_position_);
  if (end == std::string::npos) end = line_.size();
  std::string field = line_.substr(line_position_, end - line_position_);
  line_position_ = end + 1;
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return field.substr(first, field.find_last_not_of(" \t") - first + 1);
}

// ---- the instructions

namespace {

// The loop's handlers; instructions that differ only in what the compiler
// knows of their values share one.
#define VM_HANDLERS(X)                                                                                   \
  X(HALT) X(BRT) X(BRF) X(BRTSC) X(BRFSC) X(BR) X(NOT) X(NEG) X(BNOT) X(ADD) X(SUB) X(MUL) X(DIV) X(REM) \
  X(BAND) X(BOR) X(BXOR) X(SHL) X(SHR) X(LT) X(LE) X(EQ) X(NE) X(GE) X(GT) X(LIT) X(GREF) X(GREFB)       \
  X(GSET) X(GSETB) X(LOFF) X(LREF) X(LREFB) X(LSET) X(LSETB) X(LDECREF) X(AREF1) X(AREF1B) X(ASET1)      \
  X(ASET1B) X(RESERVE) X(CALL) X(FRET) X(SRET) X(DUP) X(DROP) X(RARE) X(TRAP)

#define VM_HANDLER_ID(name) H_##name,
enum Handler : uint8_t { VM_HANDLERS(VM_HANDLER_ID) };

}  // namespace

uint8_t Machine::handler_of(uint8_t op) {
  switch (op) {
    case OP_HALT: return H_HALT;
    case OP_BRT: return H_BRT;
    case OP_BRF: return H_BRF;
    case OP_BRTSC: return H_BRTSC;
    case OP_BRFSC: return H_BRFSC;
    case OP_BR: return H_BR;
    case OP_NOT: return H_NOT;
    case OP_NEG: return H_NEG;
    case OP_BNOT: return H_BNOT;
    case OP_ADD: return H_ADD;
    case OP_SUB: return H_SUB;
    case OP_MUL: return H_MUL;
    case OP_DIV: return H_DIV;
    case OP_REM: return H_REM;
    case OP_BAND: return H_BAND;
    case OP_BOR: return H_BOR;
    case OP_BXOR: return H_BXOR;
    case OP_SHL: return H_SHL;
    case OP_SHR: return H_SHR;
    case OP_LT: return H_LT;
    case OP_LE: return H_LE;
    case OP_EQ: return H_EQ;
    case OP_NE: return H_NE;
    case OP_GE: return H_GE;
    case OP_GT: return H_GT;
    case OP_LIT: return H_LIT;
    // Strings need no instructions of their own: ownership travels with the word.
    case OP_GREF:
    case OP_GREFS: return H_GREF;
    case OP_GREFB: return H_GREFB;
    case OP_GSET:
    case OP_GSETS: return H_GSET;
    case OP_GSETB: return H_GSETB;
    case OP_LOFF: return H_LOFF;
    case OP_LREF:
    case OP_LREFS: return H_LREF;
    case OP_LREFB: return H_LREFB;
    case OP_LSET:
    case OP_LSETS: return H_LSET;
    case OP_LSETB: return H_LSETB;
    case OP_LDECREF: return H_LDECREF;
    case OP_AREF1:
    case OP_AREF1S: return H_AREF1;
    case OP_AREF1B: return H_AREF1B;
    case OP_ASET1:
    case OP_ASET1S: return H_ASET1;
    case OP_ASET1B: return H_ASET1B;
    case OP_RESERVE: return H_RESERVE;
    case OP_CALL: return H_CALL;
    case OP_FRET: return H_FRET;
    case OP_SRET: return H_SRET;
    case OP_DUP: return H_DUP;
    case OP_DROP: return H_DROP;
    case OP_TRAP: return H_TRAP;
    default: return H_RARE;
  }
}

namespace {

bool string_comparison(uint8_t op, const std::string& left, const std::string& right) {
  switch (op) {
    case OP_LTS: return left < right;
    case OP_LES: return left <= right;
    case OP_EQS: return left == right;
    case OP_NES: return left != right;
    case OP_GES: return left >= right;
    default: return left > right;
  }
}

}  // namespace

void Machine::string_operation(uint8_t op) {
  const Value right = pop();
  const Value left = pop();
  const std::string a = text_of(left.word), b = text_of(right.word);
  // Released before the result is made, so a full heap can take the result's place.
  drop(left);
  drop(right);
  push(op == OP_CAT ? new_string(a + b) : truth(string_comparison(op, a, b)));
}

void Machine::print(uint8_t op, int device) {
  if (op == OP_PRINTT) return tab(device);
  if (op == OP_PRINTN) return newline(device);
  if (op == OP_PRINTI) return write_text(device, integer_text(pop_int()));
  const Value text = pop();
  const std::string chars = text_of(text.word);
  drop(text);
  write_text(device, chars);
}

void Machine::input(uint8_t op) {
  if (op == OP_GETLINE) return get_line();
  const std::string field = next_field();
  push(op == OP_INPUTI ? integer(integer_value(field)) : new_string(field));
}

// The fault of an instruction that failed its stack check. A frame instruction
// looks at its frame slot before it takes or adds a word, as the board does.
const char* Machine::stack_fault(const Insn& insn) const {
  if (insn.op >= OP_LOFF && insn.op <= OP_LDECREF) frame_slot(insn.operand);
  return top_ - stack_base_ < insn.need ? "stack underflow" : "stack overflow";
}

// The instructions the loop leaves to this function: strings, two-index
// arrays and the console. The machine's state is in its members here.
void Machine::execute_rare(const Insn& insn) {
  switch (insn.op) {
    case OP_AREF2:
    case OP_AREF2S: return array_load(true, false);
    case OP_AREF2B: return array_load(true, true);
    case OP_ASET2:
    case OP_ASET2S: return array_store(true, false);
    case OP_ASET2B: return array_store(true, true);
    case OP_PRINTI:
    case OP_PRINTS:
    case OP_PRINTT:
    case OP_PRINTN: return print(insn.op, insn.operand);
    case OP_GETLINE:
    case OP_INPUTI:
    case OP_INPUTS: return input(insn.op);
    default: return string_operation(insn.op);
  }
}

// Computed goto where the compiler has it, a switch elsewhere; the handlers are the same.
#if defined(__GNUC__)
#define VM_COMPUTED_GOTO 1
#define INSTRUCTION(name) L_##name:
#define DISPATCH() goto* LABELS[insn->handler]
#else
#define VM_COMPUTED_GOTO 0
#define INSTRUCTION(name) case H_##name:
#define DISPATCH() goto dispatch
#endif

// The next instruction, after the stack counts the decoder worked out for it.
#define NEXT(length)                                   \
  do {                                                 \
    pc += (length);                                    \
    FETCH();                                           \
  } while (0)
#define FETCH()                                                 \
  do {                                                          \
    insn = &code[pc];                                           \
    if (OBSERVED) OBSERVE();                                    \
    ++count;                                                    \
    if (top - base - insn->low > insn->span) goto stack_fault;  \
    DISPATCH();                                                 \
  } while (0)
// The observed loop leaves the state in the members, where the observer may look.
#define OBSERVE()                                                         \
  do {                                                                    \
    SAVE_STATE(pc);                                                       \
    instructions_ = count;                                                \
    if (skip_observer) {                                                  \
      skip_observer = false;                                              \
    } else if (!observer->before_instruction(pc)) {                       \
      paused_ = true;                                                     \
      return false;                                                       \
    }                                                                     \
  } while (0)
#define POLL_STOP_REQUEST()                               \
  do {                                                    \
    if (count >= next_poll) next_poll = poll_stop(count); \
  } while (0)
// A pause asked at a look stops before the branch's target, whose instruction has not run.
#define JUMP(target)                                            \
  do {                                                          \
    if (count >= next_poll) {                                   \
      next_poll = poll_stop(count);                             \
      if (pause_requested()) {                                  \
        pc = (target);                                          \
        SAVE_STATE(pc);                                         \
        return false;                                           \
      }                                                         \
    }                                                           \
    pc = (target);                                              \
    FETCH();                                                    \
  } while (0)

// Stack words as the loop keeps them: the word in the low 16 bits, OWNED above.
#define POP_INT(into)                                                      \
  do {                                                                     \
    const uint32_t slot_ = mem[--top];                                     \
    if (slot_ & OWNED) heap_.release(static_cast<uint16_t>(slot_));        \
    (into) = static_cast<int16_t>(slot_);                                  \
  } while (0)
#define PUSH_INT(value) (mem[top++] = static_cast<uint16_t>(value))
#define LOAD(address)                                                          \
  do {                                                                         \
    const uint32_t slot_ = mem[address];                                       \
    if (slot_ & OWNED) heap_.retain(static_cast<uint16_t>(slot_));             \
    mem[top++] = slot_;                                                        \
  } while (0)
#define STORE(address, slot)                                                                    \
  do {                                                                                          \
    uint32_t& place_ = mem[address];                                                            \
    if (place_ & OWNED) heap_.release(static_cast<uint16_t>(place_));                           \
    place_ = (slot);                                                                            \
  } while (0)
#define FRAME_SLOT(into)                                                                        \
  do {                                                                                          \
    const long slot_address_ = static_cast<long>(fp) + insn->operand;                           \
    if (slot_address_ < static_cast<long>(base) || slot_address_ >= static_cast<long>(top))     \
      throw VmError("frame slot outside the stack");                                            \
    (into) = static_cast<size_t>(slot_address_);                                                \
  } while (0)
#define BINARY(expression)                 \
  do {                                     \
    int right, left;                       \
    POP_INT(right);                        \
    POP_INT(left);                         \
    PUSH_INT(expression);                  \
    NEXT(1);                               \
  } while (0)
// A one-index element: pops the index and the array's base and checks both.
#define POP_ELEMENT(bytes, array, index)                                        \
  do {                                                                          \
    int index_, base_;                                                          \
    POP_INT(index_);                                                            \
    POP_INT(base_);                                                             \
    top_ = top;                                                                 \
    (array) = array_at(static_cast<uint16_t>(base_), (bytes));                  \
    (index) = element((array), index_, 0, false);                               \
  } while (0)
// The members hold the state while a function outside the loop runs.
#define SAVE_STATE(next_pc) (pc_ = (next_pc), top_ = top, fp_ = fp)
#define LOAD_STATE() (pc = pc_, top = top_, fp = fp_)
// A function that works on the members may fail halfway: then the members,
// not the loop's copies, hold the stack and the frame.
#define OUTSIDE_LOOP(next_pc, statement) \
  do {                                   \
    SAVE_STATE(next_pc);                 \
    state_in_members = true;             \
    statement;                           \
    state_in_members = false;            \
    LOAD_STATE();                        \
  } while (0)

template <bool OBSERVED>
bool Machine::execute() {
  VmObserver* const observer = options_.observer;
  bool skip_observer = paused_;
  paused_ = false;
  bool state_in_members = false;
  (void)observer;
  (void)skip_observer;
#if VM_COMPUTED_GOTO
#define VM_LABEL_ADDRESS(name) &&L_##name,
  static const void* const LABELS[] = {VM_HANDLERS(VM_LABEL_ADDRESS)};
#endif
  const Insn* const code = decoded_.insns.data();
  uint32_t* const mem = memory_.data();
  const size_t base = stack_base_;
  size_t pc = pc_, top = top_, fp = fp_;
  uint64_t count = instructions_;
  uint64_t next_poll = count;  // the first taken branch or call looks at once
  const Insn* insn;
  try {
    FETCH();
#if !VM_COMPUTED_GOTO
  dispatch:
#endif
    switch (insn->handler) {
      INSTRUCTION(HALT) {
        SAVE_STATE(pc);
        instructions_ = count;
        return true;
      }
      INSTRUCTION(BR) { JUMP(static_cast<size_t>(insn->operand)); }
      INSTRUCTION(BRT) {
        int condition;
        POP_INT(condition);
        if (condition != 0) JUMP(static_cast<size_t>(insn->operand));
        NEXT(3);
      }
      INSTRUCTION(BRF) {
        int condition;
        POP_INT(condition);
        if (condition == 0) JUMP(static_cast<size_t>(insn->operand));
        NEXT(3);
      }
      // BRTSC and BRFSC keep the deciding value when they branch (OR and AND lists).
      INSTRUCTION(BRTSC) {
        if (static_cast<uint16_t>(mem[top - 1]) != 0) JUMP(static_cast<size_t>(insn->operand));
        int dropped;
        POP_INT(dropped);
        (void)dropped;
        NEXT(3);
      }
      INSTRUCTION(BRFSC) {
        if (static_cast<uint16_t>(mem[top - 1]) == 0) JUMP(static_cast<size_t>(insn->operand));
        int dropped;
        POP_INT(dropped);
        (void)dropped;
        NEXT(3);
      }
      INSTRUCTION(NOT) {
        int value;
        POP_INT(value);
        PUSH_INT(value == 0 ? 1 : 0);
        NEXT(1);
      }
      INSTRUCTION(NEG) {
        int value;
        POP_INT(value);
        PUSH_INT(-value);
        NEXT(1);
      }
      INSTRUCTION(BNOT) {
        int value;
        POP_INT(value);
        PUSH_INT(~value);
        NEXT(1);
      }
      INSTRUCTION(ADD) { BINARY(left + right); }
      INSTRUCTION(SUB) { BINARY(left - right); }
      INSTRUCTION(MUL) { BINARY(static_cast<unsigned>(left) * static_cast<unsigned>(right)); }
      INSTRUCTION(DIV) {
        if (static_cast<uint16_t>(mem[top - 1]) == 0) throw VmError("division by zero");
        BINARY(left / right);
      }
      INSTRUCTION(REM) {
        if (static_cast<uint16_t>(mem[top - 1]) == 0) throw VmError("division by zero");
        BINARY(left % right);
      }
      INSTRUCTION(BAND) { BINARY(left & right); }
      INSTRUCTION(BOR) { BINARY(left | right); }
      INSTRUCTION(BXOR) { BINARY(left ^ right); }
      // Shifts by 16 or more bits leave nothing (SHL) or only the sign (SHR is arithmetic).
      INSTRUCTION(SHL) {
        BINARY(static_cast<uint16_t>(right) >= 16 ? 0 : static_cast<int>(static_cast<unsigned>(left) << right));
      }
      INSTRUCTION(SHR) { BINARY(left >> (static_cast<uint16_t>(right) >= 16 ? 15 : right)); }
      INSTRUCTION(LT) { BINARY(left < right); }
      INSTRUCTION(LE) { BINARY(left <= right); }
      INSTRUCTION(EQ) { BINARY(left == right); }
      INSTRUCTION(NE) { BINARY(left != right); }
      INSTRUCTION(GE) { BINARY(left >= right); }
      INSTRUCTION(GT) { BINARY(left > right); }
      INSTRUCTION(LIT) {
        PUSH_INT(insn->operand);
        NEXT(3);
      }
      INSTRUCTION(GREF) {
        LOAD(static_cast<size_t>(insn->operand));
        NEXT(3);
      }
      INSTRUCTION(GREFB) {
        PUSH_INT(mem[insn->operand] & 0xFF);
        NEXT(3);
      }
      INSTRUCTION(GSET) {
        const uint32_t slot = mem[--top];
        STORE(static_cast<size_t>(insn->operand), slot);
        NEXT(3);
      }
      // BYTE variables keep only the low byte of what is stored in them.
      INSTRUCTION(GSETB) {
        int value;
        POP_INT(value);
        STORE(static_cast<size_t>(insn->operand), static_cast<uint32_t>(value & 0xFF));
        NEXT(3);
      }
      INSTRUCTION(LOFF) {
        size_t address;
        FRAME_SLOT(address);
        PUSH_INT(address);
        NEXT(2);
      }
      INSTRUCTION(LREF) {
        size_t address;
        FRAME_SLOT(address);
        LOAD(address);
        NEXT(2);
      }
      INSTRUCTION(LREFB) {
        size_t address;
        FRAME_SLOT(address);
        PUSH_INT(mem[address] & 0xFF);
        NEXT(2);
      }
      INSTRUCTION(LSET) {
        size_t address;
        FRAME_SLOT(address);
        const uint32_t slot = mem[--top];
        STORE(address, slot);
        NEXT(2);
      }
      INSTRUCTION(LSETB) {
        size_t address;
        FRAME_SLOT(address);
        int value;
        POP_INT(value);
        STORE(address, static_cast<uint32_t>(value & 0xFF));
        NEXT(2);
      }
      INSTRUCTION(LDECREF) {
        size_t address;
        FRAME_SLOT(address);
        STORE(address, 0u);
        NEXT(2);
      }
      INSTRUCTION(AREF1) {
        Array array;
        size_t index;
        POP_ELEMENT(false, array, index);
        LOAD(array.base + index);
        NEXT(1);
      }
      INSTRUCTION(AREF1B) {
        Array array;
        size_t index;
        POP_ELEMENT(true, array, index);
        PUSH_INT(byte_at(array.base, index));
        NEXT(1);
      }
      INSTRUCTION(ASET1) {
        const uint32_t slot = mem[--top];
        Array array;
        size_t index;
        POP_ELEMENT(false, array, index);
        STORE(array.base + index, slot);
        NEXT(1);
      }
      INSTRUCTION(ASET1B) {
        int value;
        POP_INT(value);
        Array array;
        size_t index;
        POP_ELEMENT(true, array, index);
        store_array_byte(array.base, index, static_cast<uint16_t>(value));
        NEXT(1);
      }
      INSTRUCTION(RESERVE) {
        for (int32_t i = 0; i < insn->operand; i++) mem[top++] = 0;
        NEXT(2);
      }
      INSTRUCTION(CALL) {
        POLL_STOP_REQUEST();
        const size_t depth = entries_.size();
        OUTSIDE_LOOP(pc + 2, call(static_cast<uint8_t>(insn->operand)));
        if (OBSERVED && entries_.size() > depth) observer->entered(pc);
        FETCH();
      }
      INSTRUCTION(FRET) {
        OUTSIDE_LOOP(pc + 1, return_from_routine(true));
        if (OBSERVED) observer->returned();
        FETCH();
      }
      INSTRUCTION(SRET) {
        OUTSIDE_LOOP(pc + 1, return_from_routine(false));
        if (OBSERVED) observer->returned();
        FETCH();
      }
      INSTRUCTION(DUP) {
        LOAD(top - 1);
        NEXT(1);
      }
      INSTRUCTION(DROP) {
        int dropped;
        POP_INT(dropped);
        (void)dropped;
        NEXT(1);
      }
      INSTRUCTION(RARE) {
        OUTSIDE_LOOP(pc + instruction_length(INSTRUCTIONS[insn->op].operand), execute_rare(*insn));
        FETCH();
      }
      INSTRUCTION(TRAP) {
        const Trap& trap = decoded_.traps[insn->operand];
        pc = trap.address;
        throw VmError(trap.fault);
      }
    }
  stack_fault:
    SAVE_STATE(pc);
    state_in_members = true;
    throw VmError(stack_fault(*insn));
  } catch (const VmError&) {
    if (!state_in_members) SAVE_STATE(pc);
    pc_ = pc;
    instructions_ = count;
    throw;
  }
}

template bool Machine::execute<false>();
template bool Machine::execute<true>();
