// The tracked allocator: every dynamic object of a compilation is on one
// process-wide list under a three-letter tag, so that a failed compilation
// can release everything at once and a successful one can report what its
// owners forgot to free.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

void* tracked_alloc(const char* tag, size_t size);
void tracked_free(void* block);
void tracked_free_all();
void tracked_report();
long tracked_bytes();

// A zeroed record of type T from the tracked allocator, with `extra` bytes
// after it (used for names and texts stored with their record). Records must
// be trivially destructible, since tracked_free_all releases them unseen.
template <class T>
T* tracked_new(const char* tag, size_t extra = 0) {
  static_assert(std::is_trivially_destructible<T>::value, "tracked records are released unseen");
  void* block = tracked_alloc(tag, sizeof(T) + extra);
  T* record = new (block) T();
  if (extra > 0) static_cast<char*>(block)[sizeof(T)] = '\0';
  return record;
}

// A zeroed record of type T with a copy of text stored just after it, which
// its field `copy` then points to: a name or text that lives as long as its
// record.
template <class T>
T* tracked_new_with_text(const char* tag, const char* text, const char* T::*copy) {
  size_t size = std::strlen(text) + 1;
  T* record = tracked_new<T>(tag, size);
  char* stored = reinterpret_cast<char*>(record + 1);
  std::memcpy(stored, text, size);
  record->*copy = stored;
  return record;
}
