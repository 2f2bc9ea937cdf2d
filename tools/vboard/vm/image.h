// Reading a ".bai" image: the header, the code section and the data records.
// Everything is checked here once, so the machine can trust the sizes it runs with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum VmTarget { TARGET_NONE = 0, TARGET_KVX = 1, TARGET_ZORVANDEL = 2 };

struct VmImage {
  int target = TARGET_NONE;
  std::vector<uint8_t> code;  // image code address 0 is code[0]
  uint16_t entry = 0;
  std::vector<uint16_t> variables;  // initial variable area: zeros plus the data records
  uint16_t stack_words = 0;
  uint16_t heap_bytes = 0;
  uint16_t heap_handles = 0;
};

// Fills `image` from the file's bytes; on a refusal returns false with the reason in `error`.
bool load_image(const std::vector<uint8_t>& bytes, VmImage& image, std::string& error);
