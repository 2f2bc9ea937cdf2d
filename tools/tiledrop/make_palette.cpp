// Writes the default palette picture: 192 pixels in one row of an 8-bit BMP,
// pixel k holding the colour the boards show for palette entry k, whose colour
// word is ((k mod 12) + 4) * 16 + (k div 12).
//
// The colours follow a plain NTSC model, so the file can be made again and
// checked by anyone:
//   - the high nibble of the colour word, the luma level L (4 to 15), gives
//     Y = (L - 4) / 11, from black at level 4 to white at level 15;
//   - the low nibble, the hue h, is a grey when h is 15; hues 0 to 14 put a
//     chroma signal of amplitude 0.3 at phase h * 24 degrees from the I axis:
//     I = 0.3 cos(phase), Q = 0.3 sin(phase);
//   - Y, I, Q become R, G, B through the FCC matrix
//     R = Y + 0.956 I + 0.621 Q, G = Y - 0.272 I - 0.647 Q, B = Y - 1.106 I + 1.703 Q,
//     clipped to 0..1 and scaled to 0..255 with rounding.
// Pure black is then the grey of level 4 alone (entry 180, colour word 0x4F),
// so a black pixel matches 0x4F. The program checks that, and that no two
// entries share a colour, before it writes anything.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <tuple>
#include <vector>

namespace {

const int ENTRIES = 192;
const int GREY_HUE = 15;
const double CHROMA_AMPLITUDE = 0.3;
const double PI = 3.14159265358979323846;

struct Colour {
  uint8_t red, green, blue;
  bool operator<(const Colour& o) const {
    return std::tie(red, green, blue) < std::tie(o.red, o.green, o.blue);
  }
};

uint8_t to_byte(double value) {
  if (value < 0) value = 0;
  if (value > 1) value = 1;
  return static_cast<uint8_t>(std::lround(value * 255));
}

Colour entry_colour(int k) {
  int luma_level = k % 12 + 4;
  int hue = k / 12;
  double y = (luma_level - 4) / 11.0;
  double i = 0, q = 0;
  if (hue != GREY_HUE) {
    double phase = hue * 24.0 * PI / 180.0;
    i = CHROMA_AMPLITUDE * std::cos(phase);
    q = CHROMA_AMPLITUDE * std::sin(phase);
  }
  return Colour{to_byte(y + 0.956 * i + 0.621 * q), to_byte(y - 0.272 * i - 0.647 * q),
                to_byte(y - 1.106 * i + 1.703 * q)};
}

bool palette_is_sound(const std::vector<Colour>& colours) {
  std::set<Colour> seen(colours.begin(), colours.end());
  if (seen.size() != colours.size()) {
    std::fprintf(stderr, "two palette entries share a colour\n");
    return false;
  }
  for (int k = 0; k < ENTRIES; ++k) {
    bool black = colours[k].red == 0 && colours[k].green == 0 && colours[k].blue == 0;
    if (black != (k == 180)) {
      std::fprintf(stderr, "black must be entry 180 alone (entry %d)\n", k);
      return false;
    }
  }
  return true;
}

void put_u16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(value & 0xFF);
  out.push_back(value >> 8 & 0xFF);
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// An 8-bit BMP, 192 by 1, whose colour table holds the 192 colours and whose
// pixel k is index k. The row of 192 bytes needs no fill to reach a multiple of 4.
std::vector<uint8_t> palette_bitmap(const std::vector<Colour>& colours) {
  const uint32_t pixel_offset = 14 + 40 + ENTRIES * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put_u32(out, pixel_offset + ENTRIES);
  put_u32(out, 0);
  put_u32(out, pixel_offset);
  put_u32(out, 40);       // information header size
  put_u32(out, ENTRIES);  // width
  put_u32(out, 1);        // height
  put_u16(out, 1);        // planes
  put_u16(out, 8);        // bits per pixel
  put_u32(out, 0);        // no compression
  put_u32(out, ENTRIES);  // image size
  put_u32(out, 2835);     // 72 dots per inch, both ways
  put_u32(out, 2835);
  put_u32(out, ENTRIES);  // colours used
  put_u32(out, 0);        // all colours important
  for (const Colour& c : colours) {
    out.push_back(c.blue);
    out.push_back(c.green);
    out.push_back(c.red);
    out.push_back(0);
  }
  for (int k = 0; k < ENTRIES; ++k) out.push_back(static_cast<uint8_t>(k));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.bmp\n", argv[0]);
    return 2;
  }
  std::vector<Colour> colours;
  for (int k = 0; k < ENTRIES; ++k) colours.push_back(entry_colour(k));
  if (!palette_is_sound(colours)) return 1;
  std::vector<uint8_t> bitmap = palette_bitmap(colours);
  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(bitmap.data()), static_cast<std::streamsize>(bitmap.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
