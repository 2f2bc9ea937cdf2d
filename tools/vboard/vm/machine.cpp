#include "machine.h"

#include <cstdio>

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
      memory_(image.variables),
      stack_base_(image.variables.size()),
      stack_end_(image.variables.size() + image.stack_words),
      top_(stack_base_),
      fp_(stack_base_),
      pc_(image.entry),
      heap_(image.heap_bytes, image.heap_handles),
      screen_(image.target) {
  memory_.resize(stack_end_, 0);
  owned_.assign(stack_end_, 0);
}

bool Machine::run(std::string& error) {
  try {
    while (!halted_) {
      op_address_ = pc_;
      if (pc_ >= image_.code.size()) throw VmError("code address outside the program");
      if (++instructions_ % 1024 == 0) check_stop_request();
      execute(image_.code[pc_++]);
    }
    return true;
  } catch (const VmError& fault) {
    error = "run-time error at " + hex4(op_address_) + ": " + fault.what();
    return false;
  }
}

void Machine::check_stop_request() const {
  if (options_.stop_request && *options_.stop_request) throw VmError("interrupted");
  if (options_.instruction_limit && instructions_ >= options_.instruction_limit)
    throw VmError("instruction limit");
  if (options_.peripherals && !options_.peripherals->keep_running(screen_)) throw VmError("interrupted");
}

void Machine::wait_vsync() {
  if (options_.peripherals && !options_.peripherals->wait_vsync(screen_)) throw VmError("interrupted");
}

int Machine::gamepad(int pad) { return options_.peripherals ? options_.peripherals->gamepad(pad) : 0; }

void Machine::sound(int frequency) {
  if (options_.peripherals) options_.peripherals->sound(frequency);
}

uint8_t Machine::byte_operand() {
  if (pc_ + 1 > image_.code.size()) throw VmError("code address outside the program");
  return image_.code[pc_++];
}

uint16_t Machine::word_operand() {
  if (pc_ + 2 > image_.code.size()) throw VmError("code address outside the program");
  const uint16_t word = static_cast<uint16_t>(image_.code[pc_] | (image_.code[pc_ + 1] << 8));
  pc_ += 2;
  return word;
}

void Machine::branch(int16_t offset) {
  const long target = static_cast<long>(pc_) + offset;
  if (target < 0 || static_cast<size_t>(target) >= image_.code.size())
    throw VmError("branch outside the program");
  pc_ = static_cast<size_t>(target);
}

// ---- stack and memory words

void Machine::push(Value value) {
  if (top_ == stack_end_) {
    drop(value);
    throw VmError("stack overflow");
  }
  memory_[top_] = value.word;
  owned_[top_] = value.owned;
  top_++;
}

Value Machine::pop() {
  if (top_ == stack_base_) throw VmError("stack underflow");
  top_--;
  const Value value{memory_[top_], owned_[top_] != 0};
  owned_[top_] = 0;
  return value;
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
  const Value value{memory_[address], owned_[address] != 0};
  if (value.owned) heap_.retain(value.word);
  return value;
}

void Machine::store(size_t address, Value value) {
  if (owned_[address]) heap_.release(memory_[address]);
  memory_[address] = value.word;
  owned_[address] = value.owned;
}

void Machine::discard_to(size_t new_top) {
  while (top_ > new_top) drop(pop());
}

size_t Machine::global(uint16_t index) const {
  if (index >= stack_base_) throw VmError("variable " + hex4(index) + " outside the variable area");
  return index;
}

size_t Machine::frame_slot(uint8_t offset) const {
  const long address = static_cast<long>(fp_) + static_cast<int8_t>(offset);
  if (address < static_cast<long>(stack_base_) || address >= static_cast<long>(top_))
    throw VmError("frame slot outside the stack");
  return static_cast<size_t>(address);
}

// ---- arrays: two header words below the first element hold dim1 and the element count

Machine::Array Machine::array_at(uint16_t base, bool bytes) const {
  const size_t header = static_cast<size_t>(base) - 2;
  if (base < 2 || base > memory_.size()) throw VmError("array outside memory");
  const Array array{base, memory_[header], memory_[header + 1]};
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
  return static_cast<uint8_t>(memory_[base + index / 2] >> (8 * (index % 2)));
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
  const size_t word = array.base + index / 2;
  const unsigned shift = 8 * (index % 2);
  const unsigned kept = memory_[word] & ~(0xFFu << shift);
  store(word, integer(static_cast<int>(kept | ((value.word & 0xFFu) << shift))));
}

std::vector<uint16_t> Machine::array_words(uint16_t base) const {
  const Array array = array_at(base, false);
  return std::vector<uint16_t>(memory_.begin() + array.base, memory_.begin() + array.base + array.count);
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
  // xorshift with a fixed seed: a board without a clock starts the same way every time
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  return random_state_ >> 8;
}

// ---- calls

void Machine::call(uint8_t argc) {
  if (top_ - stack_base_ < argc + 1u) throw VmError("stack underflow");
  const size_t routine_slot = top_ - argc - 1;
  const uint16_t value = memory_[routine_slot];
  if (value & 1) return call_routine(value, argc, routine_slot);
  if (value >= image_.code.size() || image_.code[value] != OP_RESERVE)
    throw VmError("unknown routine " + hex4(value));
  // The routine value's slot becomes the result slot. It starts out as 0, so
  // a function that never assigns its result returns 0 or the empty string,
  // not its own address, which could pass for a live heap handle.
  store(routine_slot, Value{});
  // The frame pointer rests on the last argument; the linkage words follow it.
  const size_t frame = top_ - 1;
  push(integer(static_cast<int>(pc_)));
  push(integer(static_cast<int>(fp_)));
  fp_ = frame;
  call_depth_++;
  pc_ = value;
}

void Machine::call_routine(uint16_t value, uint8_t argc, size_t routine_slot) {
  const Routine* routine = find_routine(image_.target, value >> 1);
  if (!routine) throw VmError("unknown routine " + hex4(value));
  if (std::string(routine->arguments).size() != argc)
    throw VmError(std::string("wrong number of arguments for ") + routine->name);
  std::vector<Value> args;
  for (size_t address = routine_slot + 1; address < top_; address++)
    args.push_back(Value{memory_[address], owned_[address] != 0});
  const Value result = routine->run(*this, args.data());
  discard_to(routine_slot);
  if (routine->has_result) push(result);
}

// The return address points just after the CALL, whose operand tells how many
// arguments to remove with the frame.
void Machine::return_from_routine(bool with_result) {
  if (call_depth_ == 0) throw VmError("return outside a routine");
  if (fp_ + 2 >= top_) throw VmError("damaged call linkage");
  const size_t return_pc = memory_[fp_ + 1];
  const size_t caller_fp = memory_[fp_ + 2];
  if (return_pc < 2 || return_pc > image_.code.size() || image_.code[return_pc - 2] != OP_CALL ||
      caller_fp > fp_ || fp_ < stack_base_ + image_.code[return_pc - 1])
    throw VmError("damaged call linkage");
  const size_t routine_slot = fp_ - image_.code[return_pc - 1];
  discard_to(routine_slot + (with_result ? 1 : 0));
  fp_ = caller_fp;
  pc_ = return_pc;
  call_depth_--;
}

// ---- console

void Machine::write_text(int device, const std::string& text) {
  if (device > 1) throw VmError("unknown device " + std::to_string(device));
  for (char ch : text) {
    console_.write_byte(device, static_cast<uint8_t>(ch));
    column_[device] = (ch == '\n' || ch == '\r') ? 0 : column_[device] + 1;
  }
}

// Print zones are 8 columns wide; a tab always moves at least one column.
void Machine::tab(int device) {
  if (device > 1) throw VmError("unknown device " + std::to_string(device));
  write_text(device, std::string(8 - column_[device] % 8, ' '));
}

void Machine::newline(int device) {
  write_text(device, device == 0 && !options_.host_console ? "\r\n" : "\n");
}

void Machine::get_line(int device) {
  if (device != 0) throw VmError("unknown device " + std::to_string(device));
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

// Two-operand integer instructions; right was on top of left.
int integer_operation(uint8_t op, int left, int right) {
  switch (op) {
    case OP_ADD: return left + right;
    case OP_SUB: return left - right;
    case OP_MUL: return static_cast<int>(static_cast<unsigned>(left) * static_cast<unsigned>(right));
    case OP_DIV:
    case OP_REM:
      if (right == 0) throw VmError("division by zero");
      return op == OP_DIV ? left / right : left % right;
    case OP_BAND: return left & right;
    case OP_BOR: return left | right;
    case OP_BXOR: return left ^ right;
    // Shifts by 16 or more bits leave nothing (SHL) or only the sign (SHR is arithmetic).
    case OP_SHL:
      return static_cast<uint16_t>(right) >= 16 ? 0 : static_cast<int>(static_cast<unsigned>(left) << right);
    case OP_SHR: return left >> (static_cast<uint16_t>(right) >= 16 ? 15 : right);
    case OP_LT: return left < right;
    case OP_LE: return left <= right;
    case OP_EQ: return left == right;
    case OP_NE: return left != right;
    case OP_GE: return left >= right;
    default: return left > right;
  }
}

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

void Machine::conditional_branch(uint8_t op) {
  const int16_t offset = word_operand();
  if (op == OP_BRT || op == OP_BRF) {
    if ((pop_int() != 0) == (op == OP_BRT)) branch(offset);
    return;
  }
  // BRTSC and BRFSC keep the deciding value when they branch (OR and AND lists).
  if (top_ == stack_base_) throw VmError("stack underflow");
  if ((memory_[top_ - 1] != 0) == (op == OP_BRTSC)) return branch(offset);
  pop_int();
}

void Machine::print(uint8_t op) {
  const int device = byte_operand();
  if (op == OP_PRINTT) return tab(device);
  if (op == OP_PRINTN) return newline(device);
  if (op == OP_PRINTI) return write_text(device, integer_text(pop_int()));
  const Value text = pop();
  const std::string chars = text_of(text.word);
  drop(text);
  write_text(device, chars);
}

void Machine::input(uint8_t op) {
  const int device = byte_operand();
  if (op == OP_GETLINE) return get_line(device);
  if (device != 0) throw VmError("unknown device " + std::to_string(device));
  const std::string field = next_field();
  push(op == OP_INPUTI ? integer(integer_value(field)) : new_string(field));
}

// BYTE variables keep only the low byte of what is stored in them.
void Machine::store_byte(size_t address) { store(address, integer(pop_int() & 0xFF)); }

void Machine::execute(uint8_t op) {
  switch (op) {
    case OP_HALT: halted_ = true; return;
    case OP_BRT:
    case OP_BRTSC:
    case OP_BRF:
    case OP_BRFSC: return conditional_branch(op);
    case OP_BR: {
      const int16_t offset = word_operand();
      return branch(offset);
    }
    case OP_NOT: return push(truth(pop_int() == 0));
    case OP_NEG: return push(integer(-pop_int()));
    case OP_BNOT: return push(integer(~pop_int()));
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_REM:
    case OP_BAND:
    case OP_BOR:
    case OP_BXOR:
    case OP_SHL:
    case OP_SHR:
    case OP_LT:
    case OP_LE:
    case OP_EQ:
    case OP_NE:
    case OP_GE:
    case OP_GT: {
      const int right = pop_int();
      const int left = pop_int();
      return push(integer(integer_operation(op, left, right)));
    }
    case OP_CAT:
    case OP_LTS:
    case OP_LES:
    case OP_EQS:
    case OP_NES:
    case OP_GES:
    case OP_GTS: return string_operation(op);
    case OP_LIT: return push(Value{word_operand(), false});
    // Strings need no instructions of their own: ownership travels with the word.
    case OP_GREF:
    case OP_GREFS: return push(load(global(word_operand())));
    case OP_GREFB: return push(integer(memory_[global(word_operand())] & 0xFF));
    case OP_GSET:
    case OP_GSETS: {
      const size_t address = global(word_operand());
      return store(address, pop());
    }
    case OP_GSETB: return store_byte(global(word_operand()));
    case OP_LOFF: return push(integer(static_cast<int>(frame_slot(byte_operand()))));
    case OP_LREF:
    case OP_LREFS: return push(load(frame_slot(byte_operand())));
    case OP_LREFB: return push(integer(memory_[frame_slot(byte_operand())] & 0xFF));
    case OP_LSET:
    case OP_LSETS: {
      const size_t address = frame_slot(byte_operand());
      return store(address, pop());
    }
    case OP_LSETB: return store_byte(frame_slot(byte_operand()));
    case OP_LDECREF: return store(frame_slot(byte_operand()), Value{});
    case OP_AREF1:
    case OP_AREF1S: return array_load(false, false);
    case OP_AREF2:
    case OP_AREF2S: return array_load(true, false);
    case OP_AREF1B: return array_load(false, true);
    case OP_AREF2B: return array_load(true, true);
    case OP_ASET1:
    case OP_ASET1S: return array_store(false, false);
    case OP_ASET2:
    case OP_ASET2S: return array_store(true, false);
    case OP_ASET1B: return array_store(false, true);
    case OP_ASET2B: return array_store(true, true);
    case OP_RESERVE: {
      const uint8_t words = byte_operand();
      for (unsigned i = 0; i < words; i++) push(Value{});
      return;
    }
    case OP_CALL: return call(byte_operand());
    case OP_FRET: return return_from_routine(true);
    case OP_SRET: return return_from_routine(false);
    case OP_DUP:
      if (top_ == stack_base_) throw VmError("stack underflow");
      return push(load(top_ - 1));
    case OP_DROP: return drop(pop());
    case OP_PRINTI:
    case OP_PRINTS:
    case OP_PRINTT:
    case OP_PRINTN: return print(op);
    case OP_GETLINE:
    case OP_INPUTI:
    case OP_INPUTS: return input(op);
    default: throw VmError("unknown instruction " + hex4(op).substr(2));
  }
}
