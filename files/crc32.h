// CRC-32 as zip files use it (reflected polynomial 0xEDB88320): the check
// that ties the compiler's maps to the image they were made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

uint32_t crc32_of(const uint8_t* bytes, size_t size);

inline uint32_t crc32_of(const std::string& bytes) {
  return crc32_of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
