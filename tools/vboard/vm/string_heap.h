// The string heap: reference-counted strings behind numbered handles, within
// the heap bytes and heap handles that the image's header grants.
//
// A string reference is a 16-bit word: 0 is the empty string, a word with bit
// 15 set is a literal at that code address, any other word is a heap handle.
// Every slot has room for the longest string a board holds, so making and
// freeing strings takes no memory from the host.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A board's strings hold at most this many characters; longer results are cut.
constexpr size_t STRING_CHARS_MAX = 32;

class StringHeap {
 public:
  StringHeap(uint16_t bytes, uint16_t handles);

  // A new string with one reference, cut to STRING_CHARS_MAX characters; the
  // empty text gives reference 0 and takes no space. Throws VmError "string
  // heap full" when the space or the handles run out. The lowest free handle is taken.
  uint16_t create(std::string_view text);
  // In the header: the machine's loop runs them without a call.
  void retain(uint16_t handle) {
    if (Slot* slot = live(handle)) slot->references++;
  }
  void release(uint16_t handle) {
    Slot* slot = live(handle);
    if (!slot || --slot->references != 0) return;
    used_ -= cost(slot->length);
    if (static_cast<size_t>(handle - 1) < first_free_) first_free_ = handle - 1;
  }

  static bool is_handle(uint16_t ref) { return ref != 0 && (ref & 0x8000) == 0; }
  // The text behind a live handle; false when the handle holds no string.
  bool text(uint16_t handle, std::string_view& text) const;

 private:
  struct Slot {
    char text[STRING_CHARS_MAX];
    uint8_t length = 0;
    unsigned references = 0;  // 0: the slot is free
  };
  // Each string also takes a length word in the heap, as it would on the board.
  static size_t cost(size_t length) { return length + 2; }
  const Slot* live(uint16_t handle) const {
    if (!is_handle(handle) || handle > slots_.size()) return nullptr;
    const Slot& slot = slots_[handle - 1];
    return slot.references ? &slot : nullptr;
  }
  Slot* live(uint16_t handle) { return const_cast<Slot*>(static_cast<const StringHeap*>(this)->live(handle)); }

  std::vector<Slot> slots_;  // handle h is slots_[h - 1]
  size_t first_free_ = 0;    // no slot below it is free
  size_t capacity_;
  size_t used_ = 0;
};
