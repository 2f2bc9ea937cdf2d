// BMP decoding. The whole file is read into memory first, so every field and
// every row can be checked against the real size of the data before use.
#include "bitmap.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

const size_t FILE_HEADER_SIZE = 14;
const uint32_t MIN_INFO_HEADER_SIZE = 40;
const size_t MAX_COLOUR_TABLE_ENTRIES = 256;

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t read_i32(const uint8_t* p) { return static_cast<int32_t>(read_u32(p)); }

struct Header {
  uint32_t pixel_offset;
  uint32_t info_size;
  int32_t width;
  int32_t stored_height;
  uint16_t bits_per_pixel;
  uint32_t compression;
  uint32_t colours_used;
  uint32_t important_colours;
};

bool read_header(const uint8_t* data, size_t size, Header& header) {
  if (size < FILE_HEADER_SIZE + MIN_INFO_HEADER_SIZE) return false;
  if (data[0] != 'B' || data[1] != 'M') return false;
  const uint8_t* info = data + FILE_HEADER_SIZE;
  header.pixel_offset = read_u32(data + 10);
  header.info_size = read_u32(info);
  header.width = read_i32(info + 4);
  header.stored_height = read_i32(info + 8);
  header.bits_per_pixel = read_u16(info + 14);
  header.compression = read_u32(info + 16);
  header.colours_used = read_u32(info + 32);
  header.important_colours = read_u32(info + 36);
  return header.info_size >= MIN_INFO_HEADER_SIZE &&
         header.info_size <= size - FILE_HEADER_SIZE;
}

// The colour table stands right after the information header, whatever its size;
// entries the file leaves out stay black.
bool read_colour_table(const uint8_t* data, size_t size, const Header& header,
                       std::vector<uint8_t>& table, size_t& table_end) {
  size_t entries = header.colours_used ? header.colours_used : MAX_COLOUR_TABLE_ENTRIES;
  if (entries > MAX_COLOUR_TABLE_ENTRIES) return false;
  size_t start = FILE_HEADER_SIZE + header.info_size;
  if (entries * 4 > size - start) return false;
  table.assign(MAX_COLOUR_TABLE_ENTRIES * 3, 0);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* stored = data + start + i * 4;  // blue, green, red, reserved
    table[i * 3] = stored[2];
    table[i * 3 + 1] = stored[1];
    table[i * 3 + 2] = stored[0];
  }
  table_end = start + entries * 4;
  return true;
}

void decode_row(const uint8_t* stored, int width, int bits_per_pixel,
                const std::vector<uint8_t>& table, uint8_t* rgb) {
  for (int x = 0; x < width; ++x, rgb += 3) {
    if (bits_per_pixel == 8) {
      const uint8_t* colour = &table[stored[x] * 3];
      rgb[0] = colour[0];
      rgb[1] = colour[1];
      rgb[2] = colour[2];
    } else {
      const uint8_t* bgr = stored + x * 3;
      rgb[0] = bgr[2];
      rgb[1] = bgr[1];
      rgb[2] = bgr[0];
    }
  }
}

}  // namespace

bool parse_bitmap(BitmapFile& bitmap, const uint8_t* data, size_t size, bool flip) {
  bitmap = BitmapFile();
  Header header;
  if (!read_header(data, size, header)) return false;
  if (header.compression != 0) return false;
  if (header.bits_per_pixel != 8 && header.bits_per_pixel != 24) return false;
  // INT32_MIN has no positive counterpart, so it is refused with the zero height.
  if (header.width <= 0 || header.stored_height == 0 || header.stored_height == INT32_MIN)
    return false;
  bool top_down = header.stored_height < 0;
  size_t width = static_cast<size_t>(header.width);
  size_t height = static_cast<size_t>(top_down ? -header.stored_height : header.stored_height);

  std::vector<uint8_t> table;
  size_t pixels_start = FILE_HEADER_SIZE + header.info_size;
  if (header.bits_per_pixel == 8 && !read_colour_table(data, size, header, table, pixels_start))
    return false;
  if (header.pixel_offset < pixels_start || header.pixel_offset > size) return false;

  // Each stored row is padded to a multiple of 4 bytes. Checking the row size
  // against the data first keeps the products below far from overflowing.
  size_t bytes_per_pixel = header.bits_per_pixel / 8;
  size_t stride = (width * bytes_per_pixel + 3) / 4 * 4;
  size_t available = size - header.pixel_offset;
  if (stride > available || height > available / stride) return false;

  bitmap.width = header.width;
  bitmap.height = static_cast<int>(height);
  bitmap.colours_used = header.colours_used;
  bitmap.important_colours = header.important_colours;
  bitmap.pixels.resize(width * height * 3);
  bool reverse_rows = flip && !top_down;
  for (size_t row = 0; row < height; ++row) {
    size_t target_row = reverse_rows ? height - 1 - row : row;
    decode_row(data + header.pixel_offset + row * stride, header.width,
               header.bits_per_pixel, table, &bitmap.pixels[target_row * width * 3]);
  }
  return true;
}

bool load_bitmap_file(BitmapFile& bitmap, const std::string& path, bool flip) {
  bitmap = BitmapFile();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  return parse_bitmap(bitmap, data.data(), data.size(), flip);
}

void print_bitmap_report(const BitmapFile& bitmap, const std::string& path) {
  long long size = static_cast<long long>(bitmap.width) * bitmap.height * 3;
  std::printf("\nfilename:%s \nsize=%lld \nwidth=%d \nheight=%d \nbitsperpixel=%d \ncolors=%u "
              "\nimpcolors=%u\n",
              path.c_str(), size, bitmap.width, bitmap.height, 24, bitmap.colours_used,
              bitmap.important_colours);
}
