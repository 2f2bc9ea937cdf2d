/*
 * Keeps the picture of a virtual display and turns it into RGB bytes or a PNG file. Drawing calls
 * change the byte-per-pixel buffer pixels_ at once, clipped to the screen, while sprites and the
 * scrolled tile map are kept aside and laid over a copy when frame() runs. From there rgb_frame()
 * converts the bytes by the target's colour rules and write_png() stores them. Points, lines,
 * rectangles and circles also leave their colour in pen_, which text() draws with, so the order of
 * calls matters.
 */
#include "screen.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image.h"

namespace {

// A 3 by 5 font: one octal digit per row, top row first, the value 4 being the left pixel.
struct Glyph {
  char ch;
  unsigned rows;
};
// The leading 0 marks an octal constant. '1' is 026227: rows 2, 6, 2, 2, 7, or .#. ##. .#. .#. ###
// from the top.
const Glyph FONT[] = {
    {'0', 075557},  {'1', 026227}, {'2', 071747}, {'3', 071317}, {'4', 055711}, {'5', 074717}, {'6', 074757},
    {'7', 071111},  {'8', 075757}, {'9', 075717}, {'A', 025755}, {'B', 065656}, {'C', 034443}, {'D', 065556},
    {'E', 074647},  {'F', 074644}, {'G', 034553}, {'H', 055755}, {'I', 072227}, {'J', 011152}, {'K', 055655},
    {'L', 044447},  {'M', 057755}, {'N', 065555}, {'O', 025552}, {'P', 065644}, {'Q', 025563}, {'R', 065655},
    {'S', 034216},  {'T', 072222}, {'U', 055557}, {'V', 055552}, {'W', 055775}, {'X', 055255}, {'Y', 055222},
    {'Z', 071247},  {' ', 000000}, {'!', 022202}, {'.', 000002}, {',', 000024}, {':', 002020}, {'-', 000700},
    {'+', 002720},  {'?', 071202}, {'=', 007070}, {'/', 011244}, {'(', 012221}, {')', 042224}, {'*', 052725},
    {'\'', 022000}, {'"', 055000},
};

// Lower-case letters share the capitals' glyphs.
unsigned glyph_rows(char ch) {
  const char upper = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  for (const Glyph& glyph : FONT)
    if (glyph.ch == upper) return glyph.rows;
  return 077777;  // a solid block shows that a character has no glyph
}

// The hue must not be negative, since fmod keeps the sign; above 360 it wraps. Hue 240 gives h = 4
// and x = 0, so only b is set: pure blue.
std::array<uint8_t, 3> hsv(double hue_degrees, double saturation, double value) {
  const double h = std::fmod(hue_degrees, 360.0) / 60.0;
  const double c = value * saturation;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  // Lifts the three parts so that the largest equals value; with saturation 0 they are all equal,
  // a grey.
  const double m = value - c;
  auto byte = [m](double part) { return static_cast<uint8_t>(std::lround((part + m) * 255)); };
  return {byte(r), byte(g), byte(b)};
}

// The NTSC model the default palette picture is made with, so that tiles cut
// from a picture show here in the colours they had there: Y from the luma
// level, a chroma of amplitude 0.3 at hue * 24 degrees from the I axis (none
// for the grey hue 15), then the FCC matrix from YIQ to RGB.
std::array<uint8_t, 3> ntsc(int luma_level, int hue) {
  const double pi = 3.14159265358979323846;
  // Level 4 gives 0 and level 15 gives 1; levels below 4 clamp to black.
  const double y = std::clamp((luma_level - 4) / 11.0, 0.0, 1.0);
  double i = 0, q = 0;
  if (hue != 15) {
    i = 0.3 * std::cos(hue * 24.0 * pi / 180.0);
    q = 0.3 * std::sin(hue * 24.0 * pi / 180.0);
  }
  // Adding chroma can push a channel below 0 or above 1, which would not fit the byte without the
  // clamp.
  auto byte = [](double part) { return static_cast<uint8_t>(std::lround(std::clamp(part, 0.0, 1.0) * 255)); };
  return {byte(y + 0.956 * i + 0.621 * q), byte(y - 0.272 * i - 0.647 * q), byte(y - 1.106 * i + 1.703 * q)};
}

}  // namespace

// Members are initialised in the order of their declaration, so width_ and height_ must be
// declared before pixels_, whose size uses them. The pen starts white.
Screen::Screen(int target)
    : target_(target),
      width_(target == TARGET_ZORVANDEL ? 320 : 160),
      height_(target == TARGET_ZORVANDEL ? 240 : 120),
      pixels_(width_ * height_, target == TARGET_ZORVANDEL ? 2 : 0x4F),  // a black screen
      pen_(target == TARGET_ZORVANDEL ? 7 : 0xFF),
      zv_tiles_(256),
      zv_palettes_(16, std::array<uint8_t, 4>{2, 3, 5, 7}) {}

// kvx colour bytes are the colour words of the default palette picture: the
// luma level in the high nibble (4 black to 15 white), the hue in the low one
// (15 grey); zorvandel bytes hold the luma in bits 0-2
// (2 black to 7 white), a colour flag in bit 3 and the hue in the high nibble.
std::array<uint8_t, 3> Screen::rgb(uint8_t colour) const {
  if (target_ == TARGET_ZORVANDEL) {
    const double value = std::clamp(((colour & 7) - 2) / 5.0, 0.0, 1.0);
    if (!(colour & 8)) return hsv(0, 0, value);
    // Hue nibble 0 is blue at 240 degrees; nibble 5 reaches 360, which hsv wraps to red.
    return hsv(240 + 24 * (colour >> 4), 1.0, value);
  }
  return ntsc(colour >> 4, colour & 15);
}

// The pen is set before the bounds test, so a point off the screen still decides the colour of
// later text.
void Screen::plot(int x, int y, int colour) {
  pen_ = static_cast<uint8_t>(colour);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[y * width_ + x] = pen_;
}

// Bresenham's algorithm with dy held negative, both ends included. From (0,0) to (3,1), err starts
// at 2 and the points are (0,0), (1,0), (2,1), (3,1). Parts off the screen are still walked, and
// plot drops them.
void Screen::line(int x1, int y1, int x2, int y2, int colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

void Screen::hline(int x, int y, int length, int colour) { fill_rect(x, y, length, 1, colour); }
void Screen::vline(int x, int y, int length, int colour) { fill_rect(x, y, 1, length, colour); }
// The clear colour also becomes the pen, so text needs another drawing call in a different colour
// before it shows. Sprites and the shown tile map stay.
void Screen::clear(int colour) { fill_rect(0, 0, width_, height_, colour); }

// Clips by cutting the edges to the screen: x = -5 with width 10 fills columns 0 to 4. A width or
// height of 0 or less fills nothing but still sets the pen.
void Screen::fill_rect(int x, int y, int width, int height, int colour) {
  pen_ = static_cast<uint8_t>(colour);
  const int left = std::max(x, 0), right = std::min(x + width, width_);
  const int top = std::max(y, 0), bottom = std::min(y + height, height_);
  for (int row = top; row < bottom; row++)
    for (int column = left; column < right; column++) pixels_[row * width_ + column] = pen_;
}

// Midpoint algorithm: walks one eighth of the circle and mirrors each point eight ways. Radius 3
// visits (3,0), (3,1) and (2,2), then stops as x falls below y.
void Screen::circle(int cx, int cy, int radius, int colour) {
  int x = radius, y = 0, err = 1 - radius;
  while (x >= y) {
    const int points[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (const auto& p : points) plot(cx + p[0], cy + p[1], colour);
    y++;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      x--;
      err += 2 * (y - x) + 1;
    }
  }
  // A negative radius never enters the loop, so plot has not set the pen.
  pen_ = static_cast<uint8_t>(colour);
}

void Screen::text(int x, int y, const std::string& text) {
  const int colour = pen_;
  for (char ch : text) {
    // Row 0 is the top octal digit, shifted down by 12 bits; row 4 needs no shift.
    const unsigned rows = glyph_rows(ch);
    for (int row = 0; row < 5; row++)
      for (int column = 0; column < 3; column++)
        if ((rows >> (3 * (4 - row))) & (4 >> column)) plot(x + column, y + row, colour);
    // Three columns and a gap. Text does not wrap; plot cuts off what passes the right edge.
    x += 4;
  }
}

// A tile number that is negative or whose bytes run past the loaded tiles draws nothing.
void Screen::draw_kvx_tile(std::vector<uint8_t>& target, int tile, int x, int y, bool transparent) const {
  const size_t start = static_cast<size_t>(tile) * TILE * TILE;
  if (tile < 0 || start + TILE * TILE > kvx_tiles_.size()) return;
  for (int row = 0; row < TILE; row++) {
    for (int column = 0; column < TILE; column++) {
      uint8_t colour = kvx_tiles_[start + row * TILE + column];
      // Tested before the colour table is applied, so byte 0 is the transparent one whatever
      // colour the table gives it.
      if (transparent && colour == 0) continue;
      // Bytes beyond the end of the table are used as colours directly.
      if (colour < colour_table_.size()) colour = colour_table_[colour];
      const int px = x + column, py = y + row;
      if (px >= 0 && py >= 0 && px < width_ && py < height_) target[py * width_ + px] = colour;
    }
  }
}

// Draws into pixels_ row by row, so later drawing covers the map and later tile changes do not
// alter it. A short map leaves the remaining cells as they were; surplus bytes are ignored.
void Screen::set_tile_map(const std::vector<uint8_t>& map) {
  const int columns = width_ / TILE;
  for (size_t cell = 0; cell < map.size() && cell < static_cast<size_t>(columns * (height_ / TILE)); cell++)
    draw_kvx_tile(pixels_, map[cell], static_cast<int>(cell % columns) * TILE, static_cast<int>(cell / columns) * TILE,
                  false);
}

// The list grows to the highest number used. A negative tile hides the sprite, as frame() skips
// it.
void Screen::set_sprite(int number, int x, int y, int tile) {
  if (number < 0 || number > 255) return;
  if (static_cast<size_t>(number) >= sprites_.size()) sprites_.resize(number + 1);
  sprites_[number] = Sprite{x, y, tile};
}

void Screen::load_tile(int tile, const std::vector<uint16_t>& rows) {
  if (tile < 0 || tile > 255) return;
  // Cleared first, so rows missing from a short array become 0 instead of keeping the former
  // tile's.
  zv_tiles_[tile].fill(0);
  for (size_t row = 0; row < rows.size() && row < TILE; row++) zv_tiles_[tile][row] = rows[row];
}

// Here a short array leaves the remaining colours of the palette unchanged.
void Screen::load_palette(int palette, const std::vector<uint8_t>& colours) {
  if (palette < 0 || palette > 15) return;
  for (size_t i = 0; i < colours.size() && i < 4; i++) zv_palettes_[palette][i] = colours[i];
}

// Sizes outside 1 to 64 leave the former map in place; a valid call replaces its cells, each set
// to fill.
void Screen::define_tile_map(int map, int fill, int columns, int rows) {
  if (map < 0 || map > 3 || columns < 1 || rows < 1 || columns > 64 || rows > 64) return;
  maps_[map] = TileMap{columns, rows, std::vector<uint16_t>(columns * rows, static_cast<uint16_t>(fill))};
}

// Stores the choice alone; cells written later appear in the next frame.
void Screen::display_tile_map(int map, int scroll_x, int scroll_y) {
  if (map < 0 || map > 3) return;
  shown_map_ = map;
  scroll_x_ = scroll_x;
  scroll_y_ = scroll_y;
}

void Screen::write_tile(int map, int column, int row, int cell) {
  if (map < 0 || map > 3) return;
  TileMap& m = maps_[map];
  if (column < 0 || row < 0 || column >= m.columns || row >= m.rows) return;
  m.cells[row * m.columns + column] = static_cast<uint16_t>(cell);
}

int Screen::read_tile(int map, int column, int row, int outside) const {
  if (map < 0 || map > 3) return outside;
  const TileMap& m = maps_[map];
  if (column < 0 || row < 0 || column >= m.columns || row >= m.rows) return outside;
  // The cast gives the cell back as a signed word, so one written as -1 reads as -1, not 65535.
  return static_cast<int16_t>(m.cells[row * m.columns + column]);
}

// Works on a copy, so the overlays never reach pixels_. The order sets what covers what: drawing,
// tile map, sprites.
std::vector<uint8_t> Screen::frame() const {
  std::vector<uint8_t> shown = pixels_;
  if (shown_map_ >= 0 && maps_[shown_map_].columns > 0) {
    const TileMap& m = maps_[shown_map_];
    for (int y = 0; y < height_; y++) {
      for (int x = 0; x < width_; x++) {
        // The scroll is the map position shown at the top left of the screen; where the map does
        // not reach, the drawing stays visible.
        const int mx = x + scroll_x_, my = y + scroll_y_;
        if (mx < 0 || my < 0 || mx >= m.columns * TILE || my >= m.rows * TILE) continue;
        // The low byte is the tile and bits 8 to 11 the palette: 0x0305 is tile 5 in palette 3.
        const uint16_t cell = m.cells[(my / TILE) * m.columns + mx / TILE];
        // Two bits per pixel, the leftmost pixel in the lowest bits.
        const int bits = (zv_tiles_[cell & 255][my % TILE] >> (2 * (mx % TILE))) & 3;
        shown[y * width_ + x] = zv_palettes_[(cell >> 8) & 15][bits];
      }
    }
  }
  // Later numbers are drawn over earlier ones.
  for (const Sprite& sprite : sprites_)
    if (sprite.tile >= 0) draw_kvx_tile(shown, sprite.tile, sprite.x, sprite.y, true);
  return shown;
}

std::vector<uint8_t> Screen::rgb_frame() const {
  const std::vector<uint8_t> shown = frame();
  std::vector<uint8_t> rgb_bytes(shown.size() * 3);
  for (size_t i = 0; i < shown.size(); i++) {
    const auto colour = rgb(shown[i]);
    std::copy(colour.begin(), colour.end(), rgb_bytes.begin() + 3 * i);
  }
  return rgb_bytes;
}

bool Screen::write_png(const std::string& path, std::string& error) const {
  const std::vector<uint8_t> rgb_bytes = rgb_frame();  // made before setjmp, so a longjmp skips no constructor
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back here with a nonzero value. info is tested first
  // because png_jmpbuf needs a valid png, and the one cleanup serves both cases.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + path + ": PNG encoding failed";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows lie in rgb_bytes without padding, 3 * width_ bytes apart.
  for (int y = 0; y < height_; y++) png_write_row(png, rgb_bytes.data() + 3 * width_ * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
