// The tracked allocator: every dynamic object of a compilation is on one
// process-wide list under a three-letter tag, so that a failed compilation
// can release everything at once and a successful one can report what its
// owners forgot to free.
#pragma once

#include <cstddef>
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

// The bytes allocated just after a record made by tracked_new.
template <class T>
char* trailing_text(T* record) {
  return reinterpret_cast<char*>(record + 1);
}
