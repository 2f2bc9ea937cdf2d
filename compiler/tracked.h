// The tracked allocator: every dynamic object of one compilation lives in
// that compilation's Arena under a three-letter tag, so that a failed
// compilation releases everything at once (the arena's end) and a successful
// one can report what its owners forgot to free. Two arenas share nothing,
// so two compilations may run in two threads at once.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { release_all(); }

  // A block of size bytes under tag; throws std::bad_alloc when memory is out.
  void* alloc(const char* tag, size_t size);
  void release_all();
  // Bytes of the blocks still live.
  long live_bytes() const { return live_bytes_; }
  // One line "TAG SIZE" for each live block, newest first.
  std::string live_blocks() const;

  struct BlockHeader;
  // Releases a block of any arena (each block knows its own); null is ignored.
  static void release(void* block);

 private:
  BlockHeader* newest_ = nullptr;
  long live_bytes_ = 0;
};

// Sits in front of every block; aligned so the block after it is too.
struct alignas(alignof(std::max_align_t)) Arena::BlockHeader {
  const char* tag;
  Arena* arena;
  BlockHeader* prev;
  BlockHeader* next;
  size_t size;
};

inline void tracked_free(void* block) { Arena::release(block); }

// A zeroed record of type T from the arena, with `extra` bytes after it
// (used for names and texts stored with their record). Records must be
// trivially destructible, since the arena's end releases them unseen.
template <class T>
T* tracked_new(Arena& arena, const char* tag, size_t extra = 0) {
  static_assert(std::is_trivially_destructible<T>::value, "tracked records are released unseen");
  void* block = arena.alloc(tag, sizeof(T) + extra);
  T* record = new (block) T();
  if (extra > 0) static_cast<char*>(block)[sizeof(T)] = '\0';
  return record;
}

// A zeroed record of type T with a copy of text stored just after it, which
// its field `copy` then points to: a name or text that lives as long as its
// record.
template <class T>
T* tracked_new_with_text(Arena& arena, const char* tag, const char* text, const char* T::*copy) {
  size_t size = std::strlen(text) + 1;
  T* record = tracked_new<T>(arena, tag, size);
  char* stored = reinterpret_cast<char*>(record + 1);
  std::memcpy(stored, text, size);
  record->*copy = stored;
  return record;
}
