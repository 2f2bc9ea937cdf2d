#include "tracked.h"

#include <cstdlib>

void* Arena::alloc(const char* tag, size_t size) {
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!header) throw std::bad_alloc();
  header->tag = tag;
  header->arena = this;
  header->prev = nullptr;
  header->next = newest_;
  header->size = size;
  if (newest_) newest_->prev = header;
  newest_ = header;
  live_bytes_ += static_cast<long>(size);
  return header + 1;
}

void Arena::release(void* block) {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  Arena& arena = *header->arena;
  if (header->prev) header->prev->next = header->next;
  else arena.newest_ = header->next;
  if (header->next) header->next->prev = header->prev;
  arena.live_bytes_ -= static_cast<long>(header->size);
  std::free(header);
}

void Arena::release_all() {
  while (newest_) release(newest_ + 1);
}

std::string Arena::live_blocks() const {
  std::string lines;
  for (const BlockHeader* header = newest_; header; header = header->next)
    lines += std::string(header->tag) + " " + std::to_string(header->size) + "\n";
  return lines;
}
