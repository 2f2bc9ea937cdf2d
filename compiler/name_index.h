// An index from names to the tracked records that carry them, so that a
// look-up does not walk a list: a hash table whose chains run through the
// records' own `hash_next` links. Names compare as the language compares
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

// Zero-initialised it is empty; release() frees the bucket array (tracked
// under the tag given to add) and empties it again. It never owns records.
template <class Record, NameMatch MATCH>
struct NameIndex {
  Record** buckets;  // null until the first entry
  int bucket_count;  // a power of two
  int count;

  Record* find(const char* name) const {
    if (!buckets) return nullptr;
    for (Record* record = *bucket_for(name); record; record = record->hash_next)
      if (names_equal(index_key(*record), name, MATCH)) return record;
    return nullptr;
  }

  // The caller makes sure no record of the same name is indexed yet.
  void add(Record* record, const char* tag) {
    if (count >= bucket_count) grow(tag);
    Record** bucket = bucket_for(index_key(*record));
    record->hash_next = *bucket;
    *bucket = record;
    ++count;
  }

  void release() {
    tracked_free(buckets);
    *this = NameIndex();
  }

 private:
  static constexpr int FIRST_BUCKET_COUNT = 16;

  Record** bucket_for(const char* name) const {
    return &buckets[name_hash(name, MATCH) & static_cast<unsigned>(bucket_count - 1)];
  }

  void grow(const char* tag) {
    int new_count = bucket_count ? bucket_count * 2 : FIRST_BUCKET_COUNT;
    auto** new_buckets = static_cast<Record**>(tracked_alloc(tag, sizeof(Record*) * new_count));
    std::memset(new_buckets, 0, sizeof(Record*) * new_count);
    Record** old_buckets = buckets;
    int old_count = bucket_count;
    buckets = new_buckets;
    bucket_count = new_count;
    for (int i = 0; i < old_count; ++i) {
      for (Record* record = old_buckets[i]; record;) {
        Record* following = record->hash_next;
        Record** bucket = bucket_for(index_key(*record));
        record->hash_next = *bucket;
        *bucket = record;
        record = following;
      }
    }
    tracked_free(old_buckets);
  }
};
