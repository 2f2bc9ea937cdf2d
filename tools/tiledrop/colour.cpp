// Colour matching against the palette and VGA packing.
#include "colour.h"

bool fill_palette(PaletteTable& palette, const BitmapFile& picture) {
  // Checked before any write, so a refused picture leaves the palette unchanged.
  if (static_cast<long long>(picture.width) * picture.height < PALETTE_ENTRIES) return false;
  for (int k = 0; k < PALETTE_ENTRIES; ++k) {
    // Rows lie back to back, so k runs on across row ends and the picture's width doesn't matter.
    const uint8_t* rgb = &picture.pixels[k * 3];
    palette.entries[k] = Rgb{rgb[0], rgb[1], rgb[2]};
  }
  return true;
}

int nearest_palette_entry(const PaletteTable& palette, Rgb colour) {
  // Larger than any real distance (3 * 255 * 255), so entry 0 always becomes a candidate.
  int best_distance = 0x30000;
  int best_entry = -1;
  for (int k = 0; k < PALETTE_ENTRIES; ++k) {
    const Rgb& entry = palette.entries[k];
    int dr = colour.red - entry.red, dg = colour.green - entry.green,
        db = colour.blue - entry.blue;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best_distance = distance;
      best_entry = k;
    }
  }
  return best_entry;
}

// Luma steps fastest, from 4 to 15: entry 13 gives (1 + 4) * 16 + 1 = 0x51, entry 191 gives 0xFF.
int ntsc_colour_word(int entry) { return (entry % 12 + 4) * 16 + entry / 12; }

int vga_colour_word(Rgb colour) {
  // Channels must stay within 0..255 or their fields overlap; red 255, green 128, blue 64 give 16
  // + 8 + 3 = 27.
  return (colour.blue >> 6) * 16 + (colour.green >> 6) * 4 + (colour.red >> 6);
}
