// The bytecode machine: one running program with its variable area, stack,
// string heap and screen. Variables and stack share one word-addressed memory
// (variables first), so an array base may point at a global or a local array.
//
// Every memory word carries an ownership flag (bit 16 of its slot): set when
// the word holds one counted reference to a heap string. Copies retain, stores
// release the old word, and words that leave the stack are released, so
// string variables, parameters and temporaries are counted alike.
//
// The code is decoded and checked once (decode.h) and translated into the fast
// loop's own form (translate.h); a run with an observer takes the decoded code
// one instruction at a time. The loop keeps the program counter, the stack top
// and the frame pointer in locals and writes them back to the members only
// around the instructions that leave the loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode.h"
#include "image.h"
#include "screen.h"
#include "string_heap.h"
#include "vm.h"

enum class RunEnd { HALTED, PAUSED, FAILED };

// One routine on the call stack, as a debugger shows it.
struct CallFrame {
  size_t entry;  // code address of the routine's first instruction (0 for the main code)
  size_t pc;     // where this frame is: the current pc for the innermost, else the return address
  size_t frame;  // the frame pointer, for Machine::frame_word
};

struct Value {
  uint16_t word = 0;
  bool owned = false;  // holds one reference to a heap string
};

class Machine {
 public:
  // Bit 16 of a memory slot: the word holds one counted string reference.
  static constexpr uint32_t OWNED = 0x10000;

  Machine(const VmImage& image, VmConsole& console, const VmOptions& options);

  // Runs from the entry until HALT (true) or a run-time error (false, one line in
  // `error`: the reason with its source line when the options carry a line map,
  // its code address otherwise).
  bool run(std::string& error);
  // Runs (or goes on after a pause) until HALT, a pause asked by the observer,
  // or a run-time error (`error` as for run). After FAILED the state stays as the
  // failing instruction found it, for inspection; resuming then fails again.
  RunEnd resume(std::string& error);
  // The address of the instruction that runs next (after FAILED: the one that failed).
  size_t pc() const { return pc_; }
  std::vector<CallFrame> call_stack() const;  // innermost first, the main code last

  // A debugger's view of the variables: global words are indexes of the variable
  // area, frame words a frame's offsets as the local-access instructions take
  // them. An index outside memory throws std::out_of_range.
  uint16_t global_word(size_t index) const;
  void set_global_word(size_t index, uint16_t value);
  uint16_t frame_word(const CallFrame& frame, int offset) const;
  void set_frame_word(const CallFrame& frame, int offset, uint16_t value);
  // The memory address of a frame word (a global's address is its word index), for array headers.
  size_t frame_address(const CallFrame& frame, int offset) const;
  // A new string stored in a word, releasing the one it held (cut to STRING_CHARS_MAX;
  // a full heap throws VmError with the run-time error's text).
  void set_global_string(size_t index, const std::string& text);
  void set_frame_string(const CallFrame& frame, int offset, const std::string& text);
  uint64_t instructions_executed() const { return instructions_; }
  Screen& screen() { return screen_; }

  // Services for the built-in and runtime routines.
  std::string text_of(uint16_t ref) const;
  // The same without a copy, valid until the next string is made or released.
  std::string_view text_view(uint16_t ref) const;
  // A new heap string, cut to the board's STRING_CHARS_MAX characters.
  Value new_string(std::string_view text);
  std::vector<uint16_t> array_words(uint16_t base) const;
  std::vector<uint8_t> array_bytes(uint16_t base) const;
  unsigned next_random();
  // The live display, gamepad and speaker; without them the vertical blank
  // passes at once, nothing is pressed and nothing sounds.
  void wait_vsync();
  int gamepad(int pad);
  void sound(int frequency);

 private:
  struct Array {
    size_t base;
    uint16_t dim1, count;
  };

  // True at HALT, false when the observer paused it (OBSERVED only); throws
  // VmError with the state at the failing instruction.
  template <bool OBSERVED>
  bool execute();
  void point_at_outside_call();
  size_t checked_address(size_t address) const;
  const char* stack_reason(const Insn& insn) const;
  void execute_rare(const Insn& insn);
  std::string error_text(const std::string& reason) const;
  void string_operation(uint8_t op);
  void print(uint8_t op, int device);
  void input(uint8_t op);
  void check_stop_request() const;
  uint64_t poll_stop(uint64_t count);
  bool pause_requested() const {
    return options_.pause_request && options_.pause_request->load(std::memory_order_relaxed);
  }

  // Stack words below top_; the decoded instruction's counts were checked before it runs.
  void push(Value value);
  Value pop();
  int16_t pop_int();
  void drop(Value value);
  Value load(size_t address);
  void store(size_t address, Value value);
  void discard_to(size_t new_top);
  size_t frame_slot(int offset) const;

  Array array_at(uint16_t base, bool bytes) const;
  size_t element(const Array& array, int first, int second, bool two) const;
  void array_load(bool two, bool bytes);
  void array_store(bool two, bool bytes);
  uint8_t byte_at(size_t base, size_t index) const;
  void store_array_byte(size_t base, size_t index, uint16_t value);
  uint16_t word_at(size_t address) const;

  bool is_user_routine(uint16_t value) const;
  void call(uint8_t argc);
  void call_routine(uint16_t value, uint8_t argc, size_t routine_slot);
  struct Linkage {
    size_t return_pc, caller_fp, routine_slot;
  };
  bool linkage_of(size_t fp, size_t top, Linkage& linkage) const;
  void return_from_routine(bool with_result);

  void write_text(int device, const std::string& text);
  void tab(int device);
  void newline(int device);
  void get_line();
  std::string next_field();

  const VmImage& image_;
  VmConsole& console_;
  const VmOptions& options_;
  DecodedCode decoded_;
  std::vector<Insn> translated_;  // the fast loop's form of the code (translate.h)
  std::vector<uint32_t> memory_;  // the word, and OWNED when it holds a string reference
  size_t stack_base_, stack_end_, top_, fp_;
  std::vector<size_t> entries_;  // the entry of every routine called and not yet returned,
  size_t depth_ = 0;             // below this; room for as many as the stack holds linkages
  bool paused_ = false;          // the observer paused at pc_: resume runs it without asking
  bool failed_ = false;
  // The loop's call of a member function under way (see execute).
  struct OutsideCall {
    bool running = false;
    size_t pc = 0;         // the calling instruction
    uint64_t count = 0;    // instructions run before it
  } outside_call_;
  std::string failure_;
  size_t pc_ = 0;
  uint64_t instructions_ = 0;
  StringHeap heap_;
  Screen screen_;
  int column_[2] = {0, 0};
  std::string line_;
  size_t line_position_ = 0;
  bool skip_lf_ = false;  // a CR ended the last line; an LF right after it belongs to it
  bool line_pending_ = false;  // an INPUT line is being read (it paused for a key, VmNotYet)
  bool got_any_ = false;       // and some byte of it has come
  unsigned random_state_;
};

// One integer as PRINT writes it and STR$ makes it.
std::string integer_text(int16_t value);
// The leading integer of a text (blanks, a sign, digits), 0 when there is none; kept to 16 bits.
int16_t integer_value(const std::string& text);
