// Tiles: cutting one cell of the sheet out of the picture, converting its
// pixels to colour words and printing them as C array text.
#pragma once

#include <vector>

#include "bitmap.h"
#include "colour.h"
#include "options.h"

const int MAX_TILE_PIXELS = 4096;

// True when the tile size of `settings` is at least one and at most 4096 pixels.
bool tile_size_fits(const Settings& settings);

class TileCutter {
 public:
  // The settings must hold a tile size that fits.
  TileCutter(const Settings& settings, const BitmapFile& picture, const PaletteTable& palette);

  // Copies the tile at (column, row) of the sheet into the tile buffer. A cell
  // that reaches outside the picture is reported on standard error and refused.
  bool extract_tile(int column, int row);
  // Converts the tile buffer and prints the tile's header and values.
  void convert_and_print_tile(int column, int row);

 private:
  int colour_word(int column, int row, Rgb colour) const;

  const Settings& settings_;
  const BitmapFile& picture_;
  const PaletteTable& palette_;
  std::vector<Rgb> bitmap_buffer_;  // the cut-out pixels, row after row
  std::vector<int> output_bitmap_;  // their colour words, row after row
};
