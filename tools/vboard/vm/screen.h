// The virtual board's picture: a frame buffer of colour bytes that the drawing
// and tile routines of both runtime libraries paint, written out as a PNG.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Screen {
 public:
  static constexpr int TILE = 8;  // tiles are 8 by 8 pixels on both families

  // kvx boards show 160 by 120 pixels, zorvandel boards 320 by 240 (40 by 30 tiles).
  explicit Screen(int target);
  int width() const { return width_; }
  int height() const { return height_; }
  int target() const { return target_; }

  // Drawing routines (coordinates outside the screen are clipped).
  void plot(int x, int y, int colour);
  void line(int x1, int y1, int x2, int y2, int colour);
  void hline(int x, int y, int length, int colour);
  void vline(int x, int y, int length, int colour);
  void clear(int colour);
  void fill_rect(int x, int y, int width, int height, int colour);
  void circle(int cx, int cy, int radius, int colour);
  void text(int x, int y, const std::string& text);  // in the colour drawn with last

  // kvx tiles: tiles hold one colour byte per pixel; the map has one tile number per cell.
  void set_tiles(const std::vector<uint8_t>& pixels) { kvx_tiles_ = pixels; }
  void set_colour_table(const std::vector<uint8_t>& table) { colour_table_ = table; }
  void set_tile_map(const std::vector<uint8_t>& map);
  void set_sprite(int number, int x, int y, int tile);

  // zorvandel tiles: two bits per pixel (one word per row, pixel x in bits 2x and
  // 2x+1), four-colour palettes, up to four tile maps of up to 64 by 64 cells,
  // each cell holding tile + 256 * palette.
  void load_tile(int tile, const std::vector<uint16_t>& rows);
  void load_palette(int palette, const std::vector<uint8_t>& colours);
  void define_tile_map(int map, int fill, int columns, int rows);
  void display_tile_map(int map, int scroll_x, int scroll_y);
  void write_tile(int map, int column, int row, int cell);
  int read_tile(int map, int column, int row, int outside) const;

  // What the display shows: the drawing with the displayed tile map and the
  // sprites laid over it, as colour bytes and as RGB bytes (row by row).
  std::vector<uint8_t> frame() const;
  std::vector<uint8_t> rgb_frame() const;
  // Whether the display still shows what it showed at power-on (the program drew nothing).
  bool blank() const { return frame() == Screen(target_).frame(); }
  // Writes what the display shows as an RGB PNG.
  bool write_png(const std::string& path, std::string& error) const;

 private:
  struct Sprite {
    int x = 0, y = 0, tile = -1;
  };
  struct TileMap {
    int columns = 0, rows = 0;
    std::vector<uint16_t> cells;
  };
  std::array<uint8_t, 3> rgb(uint8_t colour) const;
  void draw_kvx_tile(std::vector<uint8_t>& target, int tile, int x, int y, bool transparent) const;

  int target_;
  int width_, height_;
  std::vector<uint8_t> pixels_;
  uint8_t pen_;  // the colour TEXT uses
  std::vector<uint8_t> kvx_tiles_, colour_table_;
  std::vector<Sprite> sprites_;
  std::vector<std::array<uint16_t, TILE>> zv_tiles_;
  std::vector<std::array<uint8_t, 4>> zv_palettes_;
  std::array<TileMap, 4> maps_;
  int shown_map_ = -1, scroll_x_ = 0, scroll_y_ = 0;
};
