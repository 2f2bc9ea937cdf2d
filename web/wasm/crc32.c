/* zlib's crc32() (the reflected polynomial 0xEDB88320), bit by bit: the
   machine checks one small image per run with it. */
#include "zlib.h"

uLong crc32(uLong crc, const unsigned char* bytes, uInt size) {
  if (!bytes) return 0;
  unsigned long value = ~crc & 0xFFFFFFFFul;
  for (uInt i = 0; i < size; i++) {
    value ^= bytes[i];
    for (int bit = 0; bit < 8; bit++) value = (value >> 1) ^ (0xEDB88320ul & (0ul - (value & 1)));
  }
  return ~value & 0xFFFFFFFFul;
}
