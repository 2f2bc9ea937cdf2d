// BMP input: turns a Windows bitmap file of 8 or 24 bits per pixel into rows of
// red, green, blue triplets. Everything else about the file is checked here and
// nowhere else, so the rest of tiledrop only ever sees a consistent picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BitmapFile {
  // Taken from the information header as stored; only the verbose report shows them.
  uint32_t colours_used = 0;
  uint32_t important_colours = 0;

  int width = 0;   // pixels per row
  int height = 0;  // number of rows, always positive
  // width * height RGB triplets; rows in file order, or top row first after a flip.
  std::vector<uint8_t> pixels;

  const uint8_t* pixel(int x, int y) const {
    return &pixels[(static_cast<size_t>(y) * width + x) * 3];
  }
};

// Decodes a whole BMP file held in memory. With `flip` set the rows come out top
// row first whatever order the file stores them in. Returns false (and leaves
// `bitmap` empty) for anything that is not an uncompressed, consistent 8- or
// 24-bit bitmap; never reads outside `data`.
bool parse_bitmap(BitmapFile& bitmap, const uint8_t* data, size_t size, bool flip);

// Reads the file at `path` and decodes it as parse_bitmap does.
bool load_bitmap_file(BitmapFile& bitmap, const std::string& path, bool flip);

// The verbose report of one loaded picture, on standard output.
void print_bitmap_report(const BitmapFile& bitmap, const std::string& path);
