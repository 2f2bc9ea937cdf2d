/*
 * Strings are copied into fixed slots, and their bytes are counted against the capacity
 * separately, so either limit can refuse a new string.
 */
#include "string_heap.h"

#include <cstring>

#include "vm_error.h"

StringHeap::StringHeap(uint16_t bytes, uint16_t handles) : slots_(handles), capacity_(bytes) {}

uint16_t StringHeap::create(std::string_view text) {
  text = text.substr(0, STRING_CHARS_MAX);
  if (text.empty()) return 0;
  if (used_ + cost(text.size()) > capacity_) throw VmError("string heap full");
  for (size_t i = first_free_; i < slots_.size(); i++) {
    if (slots_[i].references != 0) continue;
    std::memcpy(slots_[i].text, text.data(), text.size());
    slots_[i].length = static_cast<uint8_t>(text.size());
    slots_[i].references = 1;
    used_ += cost(text.size());
    first_free_ = i + 1;
    return static_cast<uint16_t>(i + 1);
  }
  // No free slot is left, so later calls skip the scan and throw until release lowers this mark.
  first_free_ = slots_.size();
  throw VmError("string heap full");
}

bool StringHeap::text(uint16_t handle, std::string_view& text) const {
  const Slot* slot = live(handle);
  // The view points into the slot itself, so its characters can change once the handle is released
  // and reused.
  if (slot) text = std::string_view(slot->text, slot->length);
  return slot != nullptr;
}
