// Picture input: turns a BMP file (any header, depth and compression that
// common tools write) or a PNG file into rows of red, green, blue triplets.
// Everything about the file is checked here and nowhere else, so the rest of
// tiledrop only ever sees a consistent picture; what is wrong with a file that
// cannot be read comes back as a reason the user can act on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Larger pictures are refused before anything is allocated for them: a few
// bytes of run-length or PNG data can otherwise claim gigabytes.
const long long MAX_PICTURE_PIXELS = 1 << 24;

// What is said of a picture larger than that.
std::string too_large_reason(long long width, long long height);

struct BitmapFile {
  // Taken from the information header as stored (for a PNG: its palette size
  // and 0); only the verbose report shows them.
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

// Decodes a whole BMP or PNG file held in memory, told apart by their first
// bytes. With `flip` set the rows come out top row first whatever order the
// file stores them in. Returns false, leaves `bitmap` empty and says why in
// `reason` for anything it cannot read; never reads outside `data`.
bool parse_picture(BitmapFile& bitmap, const uint8_t* data, size_t size, bool flip,
                   std::string& reason);

// Reads the file at `path` and decodes it as parse_picture does; a file that
// cannot be read gives "no such file" or the system's reason.
bool load_bitmap_file(BitmapFile& bitmap, const std::string& path, bool flip,
                      std::string& reason);

// The verbose report of one loaded picture, on standard output.
void print_bitmap_report(const BitmapFile& bitmap, const std::string& path);
