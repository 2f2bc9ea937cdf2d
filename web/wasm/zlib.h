/* The one zlib function the machine uses (the CRC-32 that ties a line map
   to its image), for the WebAssembly build: Debian has no zlib built for it. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int uInt;
typedef unsigned long uLong;
#define Z_NULL 0

uLong crc32(uLong crc, const unsigned char* bytes, uInt size);

#ifdef __cplusplus
}
#endif
