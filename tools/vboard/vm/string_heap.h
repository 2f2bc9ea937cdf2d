// The string heap: reference-counted strings behind numbered handles, within
// the heap bytes and heap handles that the image's header grants.
//
// A string reference is a 16-bit word: 0 is the empty string, a word with bit
// 15 set is a literal at that code address, any other word is a heap handle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StringHeap {
 public:
  StringHeap(uint16_t bytes, uint16_t handles);

  // A new string with one reference; the empty text gives reference 0 and takes no space.
  // Throws VmError "string heap full" when the space or the handles run out.
  uint16_t create(const std::string& text);
  void retain(uint16_t handle);
  void release(uint16_t handle);

  static bool is_handle(uint16_t ref) { return ref != 0 && (ref & 0x8000) == 0; }
  // The text behind a live handle, or nullptr when the handle holds no string.
  const std::string* text(uint16_t handle) const;

 private:
  struct Slot {
    std::string text;
    unsigned references = 0;  // 0: the slot is free
  };
  // Each string also takes a length word in the heap, as it would on the board.
  static size_t cost(const std::string& text) { return text.size() + 2; }

  std::vector<Slot> slots_;  // handle h is slots_[h - 1]
  size_t capacity_;
  size_t used_ = 0;
};
