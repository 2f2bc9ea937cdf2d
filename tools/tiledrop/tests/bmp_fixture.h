// Test pictures for tiledrop: exact pixels written as BMP files of our own
// (any depth, either row order, any header size), BMP files assembled from
// raw parts, or as PPM and PAM for ImageMagick.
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
// With an alpha channel: every pixel opaque except the one at `transparent`
// (an index into `pixels`), which keeps its colour.
std::string pam_bytes(const Picture& picture, size_t transparent);

// A BMP file from its parts, for the forms bmp_bytes does not write: the
// fields of the information header (12 bytes: the oldest header, whose width,
// height and depth are 16-bit), then `after_header` (masks, a colour table)
// and the stored pixel data, which starts right after it.
struct RawBmp {
  uint32_t info_size = 40;
  int32_t width = 1;
  int32_t height = 1;  // negative: rows stored top row first
  uint16_t bits_per_pixel = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<uint32_t> header_masks;  // red, green, blue, alpha at offset 40 of the header
  std::string after_header;
  std::string pixels;
};
std::string raw_bmp_bytes(const RawBmp& raw);

// Colour-table entries (blue, green, red, 0) for `colours`, 3 bytes each with `core` set.
std::string colour_table(const std::vector<Colour>& colours, bool core = false);
// Little-endian 32-bit words, as masks are stored.
std::string words32(const std::vector<uint32_t>& words);

// Overwrites four bytes, little-endian, at `offset`.
void put_u32(std::string& bytes, size_t offset, uint32_t value);
void put_u16(std::string& bytes, size_t offset, uint16_t value);
