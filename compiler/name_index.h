// An index from names to the tracked records that carry them, so that a
// look-up does not walk a list. Names compare as the language compares
// them (letter case ignored, ASCII only) or byte for byte (string literals).
// A record names its key through an overload of index_key.
#pragma once

#include <cstring>

#include "tracked.h"

enum class NameMatch { IGNORING_CASE, EXACT };

inline unsigned fold_case(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// FNV-1a, over the lower-cased name when case is ignored, so names that
// differ only in case meet.
inline unsigned name_hash(const char* name, NameMatch match) {
  unsigned hash = 2166136261u;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    hash = (hash ^ (match == NameMatch::IGNORING_CASE ? fold_case(c) : c)) * 16777619u;
  }
  return hash;
}

// Names of the language compare without regard to letter case (ASCII only,
// whatever locale the program runs in).
inline bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (fold_case(static_cast<unsigned char>(*a)) != fold_case(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

inline bool names_equal(const char* a, const char* b, NameMatch match) {
  return match == NameMatch::IGNORING_CASE ? same_name(a, b) : std::strcmp(a, b) == 0;
}

// Open addressing with linear probing: each slot keeps the name's hash
// beside the record, so that probing and growing compare and move hashes
// without reading the records, which a large program has long left behind
// in memory. Zero-initialised it is empty; release() frees the slot array
// (in the arena and under the tag given to add) and empties it again. It never owns
// records.
template <class Record, NameMatch MATCH>
struct NameIndex {
  struct Slot {
    unsigned hash;
    Record* record;  // null: the slot is free
  };
  Slot* slots;       // null until the first entry
  int slot_count;    // a power of two; count stays at most three quarters of it
  int count;

  Record* find(const char* name) const {
    if (!slots) return nullptr;
    unsigned hash = name_hash(name, MATCH);
    for (unsigned i = hash & mask();; i = (i + 1) & mask()) {
      const Slot& slot = slots[i];
      if (!slot.record) return nullptr;
      if (slot.hash == hash && names_equal(index_key(*slot.record), name, MATCH)) return slot.record;
    }
  }

  // The caller makes sure no record of the same name is indexed yet.
  void add(Arena& arena, Record* record, const char* tag) {
    if (4 * (count + 1) > 3 * slot_count) grow(arena, tag);
    place(Slot{name_hash(index_key(*record), MATCH), record});
    ++count;
  }

  void release() {
    tracked_free(slots);
    *this = NameIndex();
  }

 private:
  static constexpr int FIRST_SLOT_COUNT = 16;

  unsigned mask() const { return static_cast<unsigned>(slot_count - 1); }

  void place(const Slot& entry) {
    unsigned i = entry.hash & mask();
    while (slots[i].record) i = (i + 1) & mask();
    slots[i] = entry;
  }

  void grow(Arena& arena, const char* tag) {
    Slot* old_slots = slots;
    int old_count = slot_count;
    slot_count = slot_count ? slot_count * 2 : FIRST_SLOT_COUNT;
    slots = static_cast<Slot*>(arena.alloc(tag, sizeof(Slot) * slot_count));
    std::memset(slots, 0, sizeof(Slot) * slot_count);
    for (int i = 0; i < old_count; ++i)
      if (old_slots[i].record) place(old_slots[i]);
    tracked_free(old_slots);
  }
};
