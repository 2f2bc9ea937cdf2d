// Colour words of the boards: nearest-colour search in the 192-entry NTSC
// palette, and the bit packing of the VGA form.
#pragma once

#include <array>
#include <cstdint>

#include "bitmap.h"

const int PALETTE_ENTRIES = 192;

struct Rgb {
  int red, green, blue;
};

struct PaletteTable {
  std::array<Rgb, PALETTE_ENTRIES> entries{};
};

// Copies the first 192 pixels of a loaded palette picture, in reading order.
// False when the picture holds fewer.
bool fill_palette(PaletteTable& palette, const BitmapFile& picture);

// The entry closest to `colour` by squared distance; ties keep the lower entry.
int nearest_palette_entry(const PaletteTable& palette, Rgb colour);

// NTSC colour word of palette entry k: luma level in the high nibble, hue in the low.
int ntsc_colour_word(int entry);

// VGA colour byte: the top two bits of blue, green and red, from bit 5 down.
int vga_colour_word(Rgb colour);
