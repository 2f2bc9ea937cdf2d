#include "machine.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "line_map.h"
#include "vm_error.h"
#include "opcodes.h"
#include "routines.h"
#include "translate.h"

using namespace machine_code;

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
      translated_(translate_code(decoded_, image)),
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
  // Every call takes at least its two linkage words: the entries never grow past this.
  entries_.resize(image.stack_words / 2 + 1);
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
  } catch (const VmNotYet&) {
    point_at_outside_call();
    return RunEnd::PAUSED;
  } catch (const VmError& failure) {
    point_at_outside_call();
    failed_ = true;
    failure_ = error_text(failure.what());
    error = failure_;
    return RunEnd::FAILED;
  }
}

// A failure in a function the loop called stays at the calling instruction:
// a run-time error names its line, a paused INPUT runs again.
void Machine::point_at_outside_call() {
  if (!outside_call_.running) return;
  outside_call_.running = false;
  pc_ = outside_call_.pc;
  instructions_ = outside_call_.count;
}

// ---- a debugger's view

std::vector<CallFrame> Machine::call_stack() const {
  std::vector<CallFrame> frames;
  size_t pc = pc_, fp = fp_;
  // The linkage words were checked when each call was made; a program may have
  // overwritten them since, so they are read with bounds checked.
  for (size_t depth = depth_; depth > 0; depth--) {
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

std::string Machine::error_text(const std::string& reason) const {
  if (options_.line_map) {
    if (const SourceLine* line = options_.line_map->find(pc_))
      return "run-time error in " + line->file + ", line " + std::to_string(line->line) + ": " + reason +
             " (code " + hex4(pc_) + ")";
  }
  return "run-time error at " + hex4(pc_) + ": " + reason;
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

Value Machine::new_string(std::string_view text) {
  const uint16_t ref = heap_.create(text);
  return Value{ref, ref != 0};
}

// ---- stack and memory words: the rules of ownership (machine.h), for the
// member functions and the loop alike

namespace {

inline uint32_t slot_of(Value value) { return value.word | (value.owned ? Machine::OWNED : 0); }
inline Value value_of(uint32_t slot) { return Value{static_cast<uint16_t>(slot), (slot & Machine::OWNED) != 0}; }

// A copy of a word: one more reference when it holds a string.
inline uint32_t retained(StringHeap& heap, uint32_t slot) {
  if (slot & Machine::OWNED) heap.retain(static_cast<uint16_t>(slot));
  return slot;
}

// A word that leaves the stack or is overwritten gives up its reference.
inline void release(StringHeap& heap, uint32_t slot) {
  if (slot & Machine::OWNED) heap.release(static_cast<uint16_t>(slot));
}

inline void store_slot(StringHeap& heap, uint32_t& place, uint32_t slot) {
  release(heap, place);
  place = slot;
}

// A word taken from the stack as a number.
inline int16_t int_of(StringHeap& heap, uint32_t slot) {
  release(heap, slot);
  return static_cast<int16_t>(slot);
}

// A frame word lies between the stack's base and its top.
inline bool frame_slot_address(size_t fp, int offset, size_t base, size_t top, size_t& address) {
  const long slot = static_cast<long>(fp) + offset;
  address = static_cast<size_t>(slot);
  return slot >= static_cast<long>(base) && slot < static_cast<long>(top);
}

}  // namespace

void Machine::push(Value value) { memory_[top_++] = slot_of(value); }

Value Machine::pop() { return value_of(memory_[--top_]); }

int16_t Machine::pop_int() { return int_of(heap_, memory_[--top_]); }

void Machine::drop(Value value) { release(heap_, slot_of(value)); }

Value Machine::load(size_t address) { return value_of(retained(heap_, memory_[address])); }

void Machine::store(size_t address, Value value) { store_slot(heap_, memory_[address], slot_of(value)); }

void Machine::discard_to(size_t new_top) {
  while (top_ > new_top) release(heap_, memory_[--top_]);
}

size_t Machine::frame_slot(int offset) const {
  size_t address;
  if (!frame_slot_address(fp_, offset, stack_base_, top_, address)) throw VmError("frame slot outside the stack");
  return address;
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

std::string Machine::text_of(uint16_t ref) const { return std::string(text_view(ref)); }

std::string_view Machine::text_view(uint16_t ref) const {
  if (ref == 0) return {};
  if (ref & 0x8000) {
    const size_t start = ref & 0x7FFF;
    const uint8_t* code = image_.code.data();
    for (size_t end = start; end < image_.code.size(); end++)
      if (code[end] == 0) return std::string_view(reinterpret_cast<const char*>(code + start), end - start);
    throw VmError("invalid string reference");
  }
  std::string_view text;
  if (!heap_.text(ref, text)) throw VmError("invalid string reference");
  return text;
}

unsigned Machine::next_random() {
  // xorshift; without --seed a fixed seed: a board without a clock starts the same way every time
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  return random_state_ >> 8;
}

// ---- calls: pc_ is the address after the CALL

// A user routine starts with its RESERVE at an even address (odd values are runtime routines).
inline bool Machine::is_user_routine(uint16_t value) const {
  return !(value & 1) && value < image_.code.size() && image_.code[value] == OP_RESERVE;
}

void Machine::call(uint8_t argc) {
  const size_t routine_slot = top_ - argc - 1;
  const uint16_t value = word_at(routine_slot);
  if (value & 1) return call_routine(value, argc, routine_slot);
  if (!is_user_routine(value)) throw VmError("unknown routine " + hex4(value));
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
  entries_[depth_++] = value;
  pc_ = value;
}

void Machine::call_routine(uint16_t value, uint8_t argc, size_t routine_slot) {
  const Routine* routine = find_routine(image_.target, value >> 1);
  if (!routine) throw VmError("unknown routine " + hex4(value));
  // A routine takes at most ROUTINE_ARGUMENTS_MAX arguments, one letter each.
  for (unsigned i = 0; i < argc; i++)
    if (routine->arguments[i] == 0) throw VmError(std::string("wrong number of arguments for ") + routine->name);
  if (routine->arguments[argc] != 0) throw VmError(std::string("wrong number of arguments for ") + routine->name);
  Value arguments[ROUTINE_ARGUMENTS_MAX];
  for (unsigned i = 0; i < argc; i++) arguments[i] = value_of(memory_[routine_slot + 1 + i]);
  const Value result = routine->run(*this, arguments);
  discard_to(routine_slot);
  if (routine->has_result) push(result);
}

// The linkage of the frame at `fp`, when it is sound: the return address
// points just after a CALL, whose operand tells how many arguments to remove
// with the frame, and the caller's frame lies below.
inline bool Machine::linkage_of(size_t fp, size_t top, Linkage& linkage) const {
  if (fp + 2 >= top) return false;
  linkage.return_pc = word_at(fp + 1);
  linkage.caller_fp = word_at(fp + 2);
  const size_t pc = linkage.return_pc;
  if (pc < 2 || pc > image_.code.size() || image_.code[pc - 2] != OP_CALL || linkage.caller_fp > fp ||
      fp < stack_base_ + image_.code[pc - 1])
    return false;
  linkage.routine_slot = fp - image_.code[pc - 1];
  return true;
}

void Machine::return_from_routine(bool with_result) {
  if (depth_ == 0) throw VmError("return outside a routine");
  Linkage linkage;
  if (!linkage_of(fp_, top_, linkage)) throw VmError("damaged call linkage");
  discard_to(linkage.routine_slot + (with_result ? 1 : 0));
  fp_ = linkage.caller_fp;
  pc_ = linkage.return_pc;
  depth_--;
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
  if (!line_pending_) {
    line_.clear();
    line_position_ = 0;
    got_any_ = false;
    line_pending_ = true;  // until the line ends, also across a pause for the next key
  }
  const bool echo = !options_.host_console;
  for (;;) {
    if (options_.peripherals && console_.input_fd() >= 0 &&
        !options_.peripherals->wait_for_input(console_.input_fd(), screen_))
      throw VmError("interrupted");
    check_stop_request();
    const int byte = console_.read_byte();
    if (byte < 0) {
      check_stop_request();  // a signal also ends the wait for input
      if (!got_any_) throw VmError("end of input");
      break;
    }
    got_any_ = true;
    if (byte == '\n' && skip_lf_ && line_.empty()) {
      skip_lf_ = false;
      got_any_ = false;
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
  line_pending_ = false;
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

bool string_comparison(uint8_t op, std::string_view left, std::string_view right) {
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
  const std::string_view a = text_view(left.word), b = text_view(right.word);
  if (op != OP_CAT) {
    const bool result = string_comparison(op, a, b);
    drop(left);
    drop(right);
    return push(truth(result));
  }
  // Joined into a buffer of the machine's and released before the result is
  // made, so a full heap can take the result's place.
  char joined[2 * STRING_CHARS_MAX];
  const size_t length = std::min(a.size() + b.size(), sizeof joined);
  std::copy_n(a.data(), std::min(a.size(), length), joined);  // an empty text may have no data at all
  if (length > a.size()) std::copy_n(b.data(), length - a.size(), joined + a.size());
  drop(left);
  drop(right);
  push(new_string(std::string_view(joined, length)));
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

// Why an instruction failed its stack check. A frame instruction looks at its
// frame slot before it takes or adds a word, as the board does.
const char* Machine::stack_reason(const Insn& insn) const {
  if (insn.op < OP_COUNT && INSTRUCTIONS[insn.op].operand_class == CLASS_FRAME) frame_slot(insn.operand);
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
// WebAssembly has no indirect jump: there a computed goto turns into a switch
// that every handler jumps back to, slower than the loop's own switch.
#if defined(__GNUC__) && !defined(__wasm__)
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
#define FETCH()                                                       \
  do {                                                                \
    insn = &code[pc];                                                 \
    if (OBSERVED) OBSERVE();                                          \
    --budget;                                                         \
    if (top - insn->low > insn->span) goto stack_check_failed;        \
    DISPATCH();                                                       \
  } while (0)
// The observed loop leaves the state in the members, where the observer may look.
#define OBSERVE()                                                         \
  do {                                                                    \
    SAVE_STATE(pc);                                                       \
    instructions_ = COUNT();                                              \
    if (skip_observer) {                                                  \
      skip_observer = false;                                              \
    } else if (!observer->before_instruction(pc)) {                       \
      paused_ = true;                                                     \
      return false;                                                       \
    }                                                                     \
  } while (0)
// The loop counts instructions down to its next look at the stop request.
#define COUNT() (next_poll - static_cast<uint64_t>(budget))
#define POLL_STOP_REQUEST()                                   \
  do {                                                        \
    if (budget <= 0) {                                        \
      const uint64_t count_ = COUNT();                        \
      SAVE_STATE(pc); /* the state a stop reports */          \
      next_poll = poll_stop(count_);                          \
      budget = static_cast<int64_t>(next_poll - count_);      \
    }                                                         \
  } while (0)
// A pause asked at a look stops before the branch's target, whose instruction has not run.
#define JUMP(target)                                            \
  do {                                                          \
    if (budget <= 0) {                                          \
      POLL_STOP_REQUEST();                                      \
      if (pause_requested()) {                                  \
        pc = (target);                                          \
        SAVE_STATE(pc);                                         \
        instructions_ = COUNT();                                \
        return false;                                           \
      }                                                         \
    }                                                           \
    pc = (target);                                              \
    FETCH();                                                    \
  } while (0)

// Stack words as the loop keeps them (the rules are the functions above).
#define POP_INT(into) ((into) = int_of(heap_, mem[--top]))
#define PUSH_INT(value) (mem[top++] = static_cast<uint16_t>(value))
#define LOAD(address) (mem[top] = retained(heap_, mem[address]), ++top)
#define STORE(address, slot) store_slot(heap_, mem[address], (slot))
#define FRAME_SLOT(into)                                                   \
  do {                                                                     \
    if (!frame_slot_address(fp, insn->operand, base, top, (into)))         \
      FAIL("frame slot outside the stack");                                \
  } while (0)
#define BINARY(expression)                 \
  do {                                     \
    int right, left;                       \
    POP_INT(right);                        \
    POP_INT(left);                         \
    PUSH_INT(expression);                  \
    NEXT(1);                               \
  } while (0)
// A one-index element: pops the index and the array's base and checks both,
// in the fast loop at once for an array of the variable area, else out of the
// loop. The observed loop keeps to the member functions alone, so that it is
// the reference the fast loop is tested against.
#define POP_ELEMENT(bytes, element_address, index)                                      \
  do {                                                                                  \
    int index_, base_;                                                                  \
    POP_INT(index_);                                                                    \
    POP_INT(base_);                                                                     \
    if (OBSERVED || !variable_element(mem, base, static_cast<uint16_t>(base_), index_, (bytes))) {  \
      SAVE_STATE(pc);                                                                   \
      instructions_ = COUNT();                                                          \
      const Array array_ = array_at(static_cast<uint16_t>(base_), (bytes));             \
      (index) = element(array_, index_, 0, false);                                      \
    } else {                                                                            \
      (index) = static_cast<size_t>(index_);                                            \
    }                                                                                   \
    (element_address) = static_cast<uint16_t>(base_);                                   \
  } while (0)
// The members hold the state while a function outside the loop runs.
#define SAVE_STATE(next_pc) (pc_ = (next_pc), top_ = top, fp_ = fp)
#define LOAD_STATE() (pc = pc_, top = top_, fp = fp_)
// A run-time error leaves the members at the instruction that failed, with
// the loop's stack and frame. The loop itself has no handler for it: in
// WebAssembly one around the whole loop costs a quarter of its speed.
#define FAIL(reason)                     \
  do {                                   \
    SAVE_STATE(pc);                      \
    instructions_ = COUNT();             \
    throw VmError(reason);               \
  } while (0)
// A function that works on the members may fail halfway: then the members,
// not the loop's copies, hold the stack and the frame, and resume() points
// the failure at the calling instruction.
#define OUTSIDE_LOOP(next_pc, statement)  \
  do {                                    \
    SAVE_STATE(next_pc);                  \
    outside_call_ = {true, pc, COUNT()};  \
    statement;                            \
    outside_call_.running = false;        \
    LOAD_STATE();                         \
  } while (0)

// ---- the fused entries of the translated code (translate.h)

// A fused entry that branches runs only where no look at the stop request
// falls inside it: else its first instruction runs alone.
#define FUSED_BRANCHING()                      \
  do {                                         \
    budget -= insn->count - 1;                 \
    if (budget <= 0) {                         \
      budget += insn->count - 1;               \
      goto plain_instruction;                  \
    }                                          \
  } while (0)
#define FUSED(count_)                          \
  do {                                         \
    budget -= (count_) - 1;                    \
  } while (0)
#define GO_ON()                                \
  do {                                         \
    pc = insn->next;                           \
    FETCH();                                   \
  } while (0)
#define BRANCH_IF(condition)                                               \
  do {                                                                     \
    pc = (condition) ? static_cast<size_t>(insn->z) : insn->next;          \
    FETCH();                                                               \
  } while (0)
// The top of the stack taken as a number and replaced by a result.
#define REPLACE_TOP(left, expression)                    \
  do {                                                   \
    uint32_t& top_slot_ = mem[top - 1];                  \
    const int left = int_of(heap_, top_slot_);           \
    top_slot_ = static_cast<uint16_t>(expression);       \
  } while (0)
#define VARIABLE(index) static_cast<int16_t>(mem[index])
// The address of a frame word, or the plain instruction reports it.
#define LOCAL_OR_PLAIN(into, offset)                                        \
  size_t into;                                                              \
  if (!frame_slot_address(fp, (offset), base, top, into)) goto plain_instruction

// LIT k; op    GREF v; op    GREF v; LIT k; op; GSET w    LIT k; op; GSET w
// LIT k; GREF v; op    GREF v; GREF w; op    GREF v; GREF w; op; ADD    LREF o; LIT k; op    LREF o; op
#define ARITHMETIC_HANDLERS(name, expression)                   \
  INSTRUCTION(K_##name) {                                       \
    FUSED(2);                                                   \
    const int right = static_cast<int16_t>(insn->operand);      \
    REPLACE_TOP(left, expression);                              \
    GO_ON();                                                    \
  }                                                             \
  INSTRUCTION(V_##name) {                                       \
    FUSED(2);                                                   \
    const int right = VARIABLE(insn->operand);                  \
    REPLACE_TOP(left, expression);                              \
    GO_ON();                                                    \
  }                                                             \
  VKSET_HANDLER(name, expression)                               \
  KSET_HANDLER(name, expression)                                \
  INSTRUCTION(KV_##name) {                                      \
    FUSED(3);                                                   \
    const int left = static_cast<int16_t>(insn->operand);       \
    const int right = VARIABLE(insn->x);                        \
    PUSH_INT(expression);                                       \
    GO_ON();                                                    \
  }                                                             \
  INSTRUCTION(VV_##name) {                                      \
    FUSED(3);                                                   \
    const int left = VARIABLE(insn->operand);                   \
    const int right = VARIABLE(insn->x);                        \
    PUSH_INT(expression);                                       \
    GO_ON();                                                    \
  }                                                             \
  INSTRUCTION(VVADD_##name) {                                   \
    FUSED(4);                                                   \
    const int left = VARIABLE(insn->operand);                   \
    const int right = VARIABLE(insn->x);                        \
    const int product = (expression);                           \
    REPLACE_TOP(sum, sum + product);                            \
    GO_ON();                                                    \
  }                                                             \
  INSTRUCTION(LK_##name) {                                      \
    LOCAL_OR_PLAIN(address, insn->operand);                     \
    FUSED(3);                                                   \
    const int left = static_cast<int16_t>(mem[address]);        \
    const int right = static_cast<int16_t>(insn->x);            \
    PUSH_INT(expression);                                       \
    GO_ON();                                                    \
  }                                                             \
  INSTRUCTION(L_##name) {                                       \
    LOCAL_OR_PLAIN(address, insn->operand);                     \
    FUSED(2);                                                   \
    const int right = static_cast<int16_t>(mem[address]);       \
    REPLACE_TOP(left, expression);                              \
    GO_ON();                                                    \
  }
// LIT k; op; GSET w
#define KSET_HANDLER(name, expression)                                   \
  INSTRUCTION(KSET_##name) {                                             \
    FUSED(3);                                                            \
    const int left = int_of(heap_, mem[--top]);                          \
    const int right = static_cast<int16_t>(insn->operand);               \
    STORE(insn->x, static_cast<uint16_t>(expression));                   \
    GO_ON();                                                             \
  }
#define VKSET_HANDLER(name, expression)                                  \
  INSTRUCTION(VKSET_##name) {                                            \
    FUSED(4);                                                            \
    const int left = VARIABLE(insn->operand);                            \
    const int right = static_cast<int16_t>(insn->x);                     \
    STORE(insn->y, static_cast<uint16_t>(expression));                   \
    GO_ON();                                                             \
  }
#define DIVISION_HANDLERS(name, expression)                     \
  INSTRUCTION(K_##name) {                                       \
    FUSED(2);                                                   \
    const int right = static_cast<int16_t>(insn->operand);      \
    REPLACE_TOP(left, expression);                              \
    GO_ON();                                                    \
  }                                                             \
  VKSET_HANDLER(name, expression)                               \
  KSET_HANDLER(name, expression)
// comparison; BRT    LIT k; comparison; BRT    GREF v; LIT k; comparison; BRT
// GREF v; comparison; BRT    LREF o; comparison; BRT    LREF o; LIT k; comparison; BRT
// LREF o; GREF v; comparison; BRT
// (a BRF after the opposite comparison is the same)
#define COMPARISON_HANDLERS(name, op)                                                 \
  INSTRUCTION(BR_##name) {                                                            \
    FUSED_BRANCHING();                                                                \
    const int right = int_of(heap_, mem[--top]);                                      \
    const int left = int_of(heap_, mem[--top]);                                       \
    BRANCH_IF(left op right);                                                         \
  }                                                                                   \
  INSTRUCTION(KBR_##name) {                                                           \
    FUSED_BRANCHING();                                                                \
    const int left = int_of(heap_, mem[--top]);                                       \
    BRANCH_IF(left op static_cast<int16_t>(insn->operand));                           \
  }                                                                                   \
  INSTRUCTION(VKBR_##name) {                                                          \
    FUSED_BRANCHING();                                                                \
    BRANCH_IF(VARIABLE(insn->operand) op static_cast<int16_t>(insn->x));              \
  }                                                                                   \
  INSTRUCTION(VBR_##name) {                                                           \
    FUSED_BRANCHING();                                                                \
    const int left = int_of(heap_, mem[--top]);                                       \
    BRANCH_IF(left op VARIABLE(insn->operand));                                       \
  }                                                                                   \
  INSTRUCTION(LBR_##name) {                                                           \
    LOCAL_OR_PLAIN(address, insn->operand);                                           \
    FUSED_BRANCHING();                                                                \
    const int left = int_of(heap_, mem[--top]);                                       \
    BRANCH_IF(left op static_cast<int16_t>(mem[address]));                            \
  }                                                                                   \
  INSTRUCTION(LVBR_##name) {                                                          \
    LOCAL_OR_PLAIN(address, insn->operand);                                           \
    FUSED_BRANCHING();                                                                \
    BRANCH_IF(static_cast<int16_t>(mem[address]) op VARIABLE(insn->x));               \
  }                                                                                   \
  INSTRUCTION(LKBR_##name) {                                                          \
    LOCAL_OR_PLAIN(address, insn->operand);                                           \
    FUSED_BRANCHING();                                                                \
    BRANCH_IF(static_cast<int16_t>(mem[address]) op static_cast<int16_t>(insn->x));   \
  }
// GREF v; LIT|GREF step; ADD; BR; GSET v; GREF v; LIT|GREF limit; comparison; BRT body
#define FOR_HANDLER(name, op, form, step, limit)                                      \
  INSTRUCTION(FOR##form##_##name) {                                                   \
    if (mem[insn->operand] & OWNED) goto plain_instruction;                           \
    FUSED_BRANCHING();                                                                \
    const int value = static_cast<int16_t>(VARIABLE(insn->operand) + (step));         \
    mem[insn->operand] = static_cast<uint16_t>(value);                                \
    BRANCH_IF(value op (limit));                                                      \
  }
#define FOR_HANDLERS(name, op)                                                               \
  FOR_HANDLER(name, op, KK, insn->x, static_cast<int16_t>(insn->y))                          \
  FOR_HANDLER(name, op, KV, insn->x, VARIABLE(insn->y))                                      \
  FOR_HANDLER(name, op, VK, VARIABLE(insn->x), static_cast<int16_t>(insn->y))                \
  FOR_HANDLER(name, op, VV, VARIABLE(insn->x), VARIABLE(insn->y))

namespace {

// An element of a one-index array of the variable area, whose header and
// elements the variables hold: the common case, checked in the loop.
inline bool variable_element(const uint32_t* mem, size_t variables, uint16_t array, int index, bool bytes) {
  if (array < 2 || array > variables) return false;
  const unsigned count = static_cast<uint16_t>(mem[array - 1]);
  const size_t words = bytes ? (count + 1u) / 2 : count;
  return array + words <= variables && index >= 0 && static_cast<unsigned>(index) < count;
}

inline uint8_t element_byte(const uint32_t* mem, size_t array, size_t index) {
  return static_cast<uint8_t>(static_cast<uint16_t>(mem[array + index / 2]) >> (8 * (index % 2)));
}

}  // namespace

template <bool OBSERVED>
bool Machine::execute() {
#if VM_COMPUTED_GOTO
#define X_PLAIN(name) &&L_##name,
#define X_FUSED(name) &&L_##name,
  static const void* const LABELS[] = {
      VM_INSTRUCTION_HANDLERS(X_PLAIN) VM_FUSED_ARITHMETIC(VM_ARITHMETIC_HANDLERS)
          VM_FUSED_DIVISION(VM_DIVISION_HANDLERS) VM_FUSED_COMPARISONS(VM_COMPARISON_HANDLERS)
              VM_FOR_COMPARISONS(VM_FOR_HANDLERS) VM_OTHER_FUSED_HANDLERS(X_FUSED)};
#undef X_PLAIN
#undef X_FUSED
  static_assert(sizeof LABELS / sizeof LABELS[0] == HANDLER_COUNT, "a label for every handler");
#endif
  VmObserver* const observer = options_.observer;
  bool skip_observer = paused_;
  paused_ = false;
  (void)observer;
  (void)skip_observer;
  // The observed loop runs the decoded code one instruction at a time.
  const Insn* const plain = decoded_.insns.data();
  const Insn* const code = OBSERVED ? plain : translated_.data();
  uint32_t* const mem = memory_.data();
  const size_t base = stack_base_, stack_end = stack_end_, code_size = image_.code.size();
  size_t pc = pc_, top = top_, fp = fp_;
  uint64_t next_poll = instructions_;
  int64_t budget = 0;  // the first taken branch or call looks at once
  const Insn* insn;
  {
    FETCH();
#if !VM_COMPUTED_GOTO
  dispatch:
#endif
    switch (insn->handler) {
      INSTRUCTION(HALT) {
        SAVE_STATE(pc);
        instructions_ = COUNT();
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
        release(heap_, mem[--top]);
        NEXT(3);
      }
      INSTRUCTION(BRFSC) {
        if (static_cast<uint16_t>(mem[top - 1]) == 0) JUMP(static_cast<size_t>(insn->operand));
        release(heap_, mem[--top]);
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
        if (static_cast<uint16_t>(mem[top - 1]) == 0) FAIL("division by zero");
        BINARY(left / right);
      }
      INSTRUCTION(REM) {
        if (static_cast<uint16_t>(mem[top - 1]) == 0) FAIL("division by zero");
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
        size_t array, index;
        POP_ELEMENT(false, array, index);
        LOAD(array + index);
        NEXT(1);
      }
      INSTRUCTION(AREF1B) {
        size_t array, index;
        POP_ELEMENT(true, array, index);
        PUSH_INT(element_byte(mem, array, index));
        NEXT(1);
      }
      INSTRUCTION(ASET1) {
        const uint32_t slot = mem[--top];
        size_t array, index;
        POP_ELEMENT(false, array, index);
        STORE(array + index, slot);
        NEXT(1);
      }
      INSTRUCTION(ASET1B) {
        int value;
        POP_INT(value);
        size_t array, index;
        POP_ELEMENT(true, array, index);
        store_array_byte(array, index, static_cast<uint16_t>(value));
        NEXT(1);
      }
      INSTRUCTION(RESERVE) {
        for (int32_t i = 0; i < insn->operand; i++) mem[top++] = 0;
        NEXT(2);
      }
      INSTRUCTION(CALL) {
        POLL_STOP_REQUEST();
        const size_t routine_slot = top - insn->operand - 1;
        const uint16_t value = static_cast<uint16_t>(mem[routine_slot]);
        // A user routine whose RESERVE decoded (an even address, as is_user_routine
        // says) runs its RESERVE with the call when both have room.
        if (!OBSERVED && value < code_size && !(value & 1) && plain[value].op == OP_RESERVE &&
            stack_end - top >= 2 + static_cast<size_t>(plain[value].operand)) {
          STORE(routine_slot, 0u);  // the result slot (see call)
          mem[top] = static_cast<uint16_t>(pc + 2);
          mem[top + 1] = static_cast<uint16_t>(fp);
          fp = top - 1;
          top += 2;
          entries_[depth_++] = value;
          for (int32_t i = 0; i < plain[value].operand; i++) mem[top++] = 0;
          --budget;
          pc = value + 2;
          FETCH();
        }
        const size_t depth = depth_;
        OUTSIDE_LOOP(pc + 2, call(static_cast<uint8_t>(insn->operand)));
        if (OBSERVED && depth_ > depth) observer->entered(pc);
        FETCH();
      }
      INSTRUCTION(FRET) {
        Linkage linkage;
        if (!OBSERVED && depth_ != 0 && linkage_of(fp, top, linkage)) {
          while (top > linkage.routine_slot + 1) release(heap_, mem[--top]);
          fp = linkage.caller_fp;
          pc = linkage.return_pc;
          depth_--;
          FETCH();
        }
        OUTSIDE_LOOP(pc + 1, return_from_routine(true));
        if (OBSERVED) observer->returned();
        FETCH();
      }
      INSTRUCTION(SRET) {
        Linkage linkage;
        if (!OBSERVED && depth_ != 0 && linkage_of(fp, top, linkage)) {
          while (top > linkage.routine_slot) release(heap_, mem[--top]);
          fp = linkage.caller_fp;
          pc = linkage.return_pc;
          depth_--;
          FETCH();
        }
        OUTSIDE_LOOP(pc + 1, return_from_routine(false));
        if (OBSERVED) observer->returned();
        FETCH();
      }
      INSTRUCTION(DUP) {
        LOAD(top - 1);
        NEXT(1);
      }
      INSTRUCTION(DROP) {
        release(heap_, mem[--top]);
        NEXT(1);
      }
      INSTRUCTION(RARE) {
        OUTSIDE_LOOP(pc + instruction_length(INSTRUCTIONS[insn->op].operand), execute_rare(*insn));
        FETCH();
      }
      INSTRUCTION(TRAP) {
        const Trap& trap = decoded_.traps[insn->operand];
        pc = trap.address;
        FAIL(trap.reason);
      }

      VM_FUSED_ARITHMETIC(ARITHMETIC_HANDLERS)
      VM_FUSED_DIVISION(DIVISION_HANDLERS)
      VM_FUSED_COMPARISONS(COMPARISON_HANDLERS)
      VM_FOR_COMPARISONS(FOR_HANDLERS)
      // GREF v; LIT step; ADD; BR; GSET v; GREF v
      INSTRUCTION(FOR_STEP) {
        if (mem[insn->operand] & OWNED) goto plain_instruction;
        FUSED_BRANCHING();
        const uint16_t value = static_cast<uint16_t>(VARIABLE(insn->operand) + insn->x);
        mem[insn->operand] = value;
        PUSH_INT(value);
        GO_ON();
      }
      INSTRUCTION(PUSH_KV) {
        FUSED(2);
        PUSH_INT(insn->operand);
        LOAD(static_cast<size_t>(insn->x));
        GO_ON();
      }
      INSTRUCTION(PUSH_VV) {
        FUSED(2);
        LOAD(static_cast<size_t>(insn->operand));
        LOAD(static_cast<size_t>(insn->x));
        GO_ON();
      }
      // LIT array; GREF index; AREF1    and the same with AREF1B
      INSTRUCTION(ALOAD_KV) {
        const uint16_t array = static_cast<uint16_t>(insn->operand);
        const int index = VARIABLE(insn->x);
        if (!variable_element(mem, base, array, index, false)) goto plain_instruction;
        FUSED(3);
        LOAD(array + static_cast<size_t>(index));
        GO_ON();
      }
      INSTRUCTION(ALOAD_KVB) {
        const uint16_t array = static_cast<uint16_t>(insn->operand);
        const int index = VARIABLE(insn->x);
        if (!variable_element(mem, base, array, index, true)) goto plain_instruction;
        FUSED(3);
        PUSH_INT(element_byte(mem, array, static_cast<size_t>(index)));
        GO_ON();
      }
      // LIT array; GREF index; LIT k; ADD; AREF1|AREF1S
      INSTRUCTION(ALOAD_KVADD) {
        const uint16_t array = static_cast<uint16_t>(insn->operand);
        const int index = static_cast<int16_t>(VARIABLE(insn->x) + insn->y);
        if (!variable_element(mem, base, array, index, false)) goto plain_instruction;
        FUSED(5);
        LOAD(array + static_cast<size_t>(index));
        GO_ON();
      }
      // LIT array; GREF index; LIT value; ASET1    and the same with ASET1B
      INSTRUCTION(ASTORE_KVK) {
        const uint16_t array = static_cast<uint16_t>(insn->operand);
        const int index = VARIABLE(insn->x);
        if (!variable_element(mem, base, array, index, false)) goto plain_instruction;
        FUSED(4);
        STORE(array + static_cast<size_t>(index), static_cast<uint16_t>(insn->y));
        GO_ON();
      }
      INSTRUCTION(ASTORE_KVKB) {
        const uint16_t array = static_cast<uint16_t>(insn->operand);
        const int index = VARIABLE(insn->x);
        if (!variable_element(mem, base, array, index, true)) goto plain_instruction;
        FUSED(4);
        store_array_byte(array, static_cast<size_t>(index), static_cast<uint16_t>(insn->y));
        GO_ON();
      }
    }
  // A fused entry whose check fails runs its first instruction as decoded.
  plain_instruction:
    insn = &plain[pc];
    if (top - insn->low > insn->span) goto stack_error;
    DISPATCH();
  stack_check_failed:
    if (!OBSERVED && insn->count > 1) goto plain_instruction;
  stack_error:
    FAIL(stack_reason(*insn));
  }
}

template bool Machine::execute<false>();
template bool Machine::execute<true>();
