#include "tracked.h"

#include <cstddef>
#include <cstdlib>

#include "diag.h"
#include "message.h"

namespace {

// Sits in front of every tracked block; aligned so the block after it is too.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  const char* tag;
  BlockHeader* prev;
  BlockHeader* next;
  size_t size;
};

BlockHeader* newest_block = nullptr;
long live_bytes = 0;

BlockHeader* header_of(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

void* tracked_alloc(const char* tag, size_t size) {
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!header) fatal_error("insufficient memory");
  header->tag = tag;
  header->prev = nullptr;
  header->next = newest_block;
  header->size = size;
  if (newest_block) newest_block->prev = header;
  newest_block = header;
  live_bytes += static_cast<long>(size);
  return header + 1;
}

void tracked_free(void* block) {
  if (!block) return;
  BlockHeader* header = header_of(block);
  if (header->prev) header->prev->next = header->next;
  else newest_block = header->next;
  if (header->next) header->next->prev = header->prev;
  live_bytes -= static_cast<long>(header->size);
  std::free(header);
}

void tracked_free_all() {
  while (newest_block) tracked_free(newest_block + 1);
}

void tracked_report() {
  for (BlockHeader* header = newest_block; header; header = header->next)
    message_printf("  %s %d\n", header->tag, static_cast<int>(header->size));
}

long tracked_bytes() { return live_bytes; }
