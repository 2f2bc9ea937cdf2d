#include "string_heap.h"

#include "vm_error.h"

StringHeap::StringHeap(uint16_t bytes, uint16_t handles) : slots_(handles), capacity_(bytes) {}

uint16_t StringHeap::create(const std::string& text) {
  if (text.empty()) return 0;
  if (used_ + cost(text) > capacity_) throw VmError("string heap full");
  for (size_t i = 0; i < slots_.size(); i++) {
    if (slots_[i].references != 0) continue;
    slots_[i].text = text;
    slots_[i].references = 1;
    used_ += cost(text);
    return static_cast<uint16_t>(i + 1);
  }
  throw VmError("string heap full");
}

void StringHeap::retain(uint16_t handle) {
  if (text(handle)) slots_[handle - 1].references++;
}

void StringHeap::release(uint16_t handle) {
  if (!text(handle)) return;
  Slot& slot = slots_[handle - 1];
  if (--slot.references == 0) {
    used_ -= cost(slot.text);
    slot.text.clear();
  }
}

const std::string* StringHeap::text(uint16_t handle) const {
  if (!is_handle(handle) || handle > slots_.size()) return nullptr;
  const Slot& slot = slots_[handle - 1];
  return slot.references ? &slot.text : nullptr;
}
