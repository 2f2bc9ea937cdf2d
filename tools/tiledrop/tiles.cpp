// Tile cutting and the tile data text.
#include "tiles.h"

#include <cstdint>
#include <cstdio>

// Cuts one cell of a tile sheet out of a picture, turns its pixels into colour words and prints
// them as C array text. extract_tile must succeed before convert_and_print_tile, which reads the
// buffer it filled; a refused cell leaves the earlier pixels there. Both buffers get their size
// once, in the constructor, so the tile size must be checked before that and stay unchanged
// afterwards.
bool tile_size_fits(const Settings& s) {
  return s.tile_width >= 1 && s.tile_height >= 1 &&
         static_cast<long long>(s.tile_width) * s.tile_height <= MAX_TILE_PIXELS;
}

// All three arguments are kept by reference and must outlive the cutter. output_bitmap_ takes its
// size from bitmap_buffer_, which therefore has to be declared first.
TileCutter::TileCutter(const Settings& settings, const BitmapFile& picture,
                       const PaletteTable& palette)
    : settings_(settings),
      picture_(picture),
      palette_(palette),
      bitmap_buffer_(static_cast<size_t>(settings.tile_width) * settings.tile_height),
      output_bitmap_(bitmap_buffer_.size()) {}

bool TileCutter::extract_tile(int column, int row) {
  int width = settings_.tile_width, height = settings_.tile_height, border = settings_.border;
  // A bordered sheet has a one-pixel line before every cell, the first one included.
  // Sheet coordinates come from the user, so they are worked out wide enough never to overflow.
  long long left = static_cast<long long>(column) * (width + border) + border;
  // With 8-pixel tiles and a border of 1, row 2 starts at 2 * 9 + 1 = 19.
  long long top = static_cast<long long>(row) * (height + border) + border;
  if (left < 0 || top < 0 || left + width > picture_.width || top + height > picture_.height) {
    std::fprintf(stderr, "\nTile (%d, %d) reaches outside the picture of %dx%d pixels!\n",
                 column, row, picture_.width, picture_.height);
    return false;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The bounds check above ensures that both casts to int keep their value.
      const uint8_t* rgb = picture_.pixel(static_cast<int>(left) + x, static_cast<int>(top) + y);
      bitmap_buffer_[static_cast<size_t>(y) * width + x] = Rgb{rgb[0], rgb[1], rgb[2]};
    }
  }
  return true;
}

int TileCutter::colour_word(int column, int row, Rgb colour) const {
  if (settings_.vga) return vga_colour_word(colour);
  int entry = nearest_palette_entry(palette_, colour);
  int word = ntsc_colour_word(entry);
  // Only palette words are mapped to 0 here; VGA words have already returned.
  if (word == settings_.alpha_mapper) word = 0;
  if (settings_.verbose)
    std::printf("\nSearching at p(%d, %d) for [%d, %d, %d] | Found best match at palette entry "
                "%2d, | Best match converted to NTSC format = %X, ",
                column, row, colour.red, colour.green, colour.blue, entry, word);
  return word;
}

void TileCutter::convert_and_print_tile(int column, int row) {
  int width = settings_.tile_width, height = settings_.tile_height;
  for (int i = 0; i < height; ++i) {
    if (settings_.verbose) std::printf("\n");
    for (int j = 0; j < width; ++j) {
      size_t at = static_cast<size_t>(i) * width + j;
      output_bitmap_[at] = colour_word(j, i, bitmap_buffer_[at]);
    }
  }
  if (settings_.verbose && !settings_.vga) std::printf("\n\n");

  std::printf("\n\n// Tile extracted from file \"%s\" at tile=(%d, %d), size=(%d, %d)",
              settings_.picture_name.c_str(), column, row, width, height);
  const char* value_format = settings_.decimal ? "%d," : "0x%02X,";
  for (int r = 0; r < height; ++r) {
    std::printf("\n");
    // Flipping changes only the reading order, not the buffer: at height 8, output row 0 reads row
    // 7.
    int source_row = settings_.flip_y ? height - 1 - r : r;
    for (int c = 0; c < width; ++c) {
      int source_column = settings_.flip_x ? width - 1 - c : c;
      std::printf(value_format, output_bitmap_[static_cast<size_t>(source_row) * width + source_column]);
    }
  }
  std::printf("\n");
}
