// Test pictures for tiledrop: exact pixels written as BMP files of our own
// (any depth, either row order, any header size) or as PPM for ImageMagick.
// It shares nothing with the program's loader, so it checks that loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Colour {
  uint8_t red, green, blue;
  bool operator==(const Colour& o) const {
    return red == o.red && green == o.green && blue == o.blue;
  }
};

struct Picture {
  Picture(int width, int height, Colour fill);
  int width, height;
  std::vector<Colour> pixels;  // top row first
  Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct BmpForm {
  int bits_per_pixel = 24;   // 4 and 8 get a colour table of the picture's colours
  bool top_down = false;     // negative height, rows stored top row first
  uint32_t info_size = 40;   // 40, 108 or 124; the extra header bytes are zero
};

std::string bmp_bytes(const Picture& picture, const BmpForm& form = BmpForm());
std::string ppm_bytes(const Picture& picture);

// Overwrites four bytes, little-endian, at `offset`.
void put_u32(std::string& bytes, size_t offset, uint32_t value);
void put_u16(std::string& bytes, size_t offset, uint16_t value);
