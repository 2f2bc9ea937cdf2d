// BMP decoding. The whole file is read into memory first, so every field, every
// row and every run can be checked against the real size of the data before
// use. A file that fails a check is refused with a Refusal carrying the reason;
// parse_bitmap is the one place that catches it.
#include "bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "kit_data.h"
#include "png_picture.h"

namespace {

const size_t FILE_HEADER_SIZE = 14;
const uint32_t CORE_HEADER_SIZE = 12;  // the oldest header: 16-bit sizes, 3-byte colours
const uint32_t INFO_HEADER_SIZE = 40;
const size_t MAX_COLOUR_TABLE_ENTRIES = 256;
const char* const NOT_A_PICTURE = "not a BMP or PNG picture";

enum Compression : uint32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_JPEG = 4,
  BI_PNG = 5,
  BI_ALPHABITFIELDS = 6,
};

struct Refusal {
  std::string reason;
};

[[noreturn]] void refuse_damaged(const std::string& what) {
  throw Refusal{"damaged picture: " + what};
}

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int32_t read_i32(const uint8_t* p) { return static_cast<int32_t>(read_u32(p)); }

std::string hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// One colour channel of a 16-, 24- or 32-bit pixel: where its bits lie.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // The channel's value scaled to 0..255: wider values keep their top eight
  // bits, narrower ones repeat their bits, so full scale stays 255.
  uint8_t value(uint32_t sample) const {
    uint32_t v = (sample & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    uint32_t repeated = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) repeated = repeated << bits | v;
    return static_cast<uint8_t>(repeated >> (filled - 8));
  }
};

const char* const CHANNEL_NAMES[] = {"red", "green", "blue"};

Channel channel_of(uint32_t mask, int bits_per_pixel, int which) {
  std::string name = std::string(CHANNEL_NAMES[which]) + " mask " + hex32(mask);
  if (mask == 0) refuse_damaged(name + " is empty");
  if (bits_per_pixel < 32 && mask >> bits_per_pixel)
    refuse_damaged(name + " is wider than " + std::to_string(bits_per_pixel) + " bits");
  Channel channel;
  channel.mask = mask;
  while (!(mask & 1)) {
    mask >>= 1;
    ++channel.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++channel.bits;
  }
  if (mask) refuse_damaged(name + " is not one run of bits");
  return channel;
}

struct Header {
  uint32_t pixel_offset = 0;
  uint32_t info_size = 0;
  int32_t width = 0;
  int32_t stored_height = 0;
  uint16_t bits_per_pixel = 0;
  uint32_t compression = BI_RGB;
  uint32_t colours_used = 0;
  uint32_t important_colours = 0;
  size_t headers_end = 0;  // past the information header and any masks after it
};

Header read_header(const uint8_t* data, size_t size) {
  if (size < FILE_HEADER_SIZE + 4) refuse_damaged("the headers are cut short");
  Header header;
  const uint8_t* info = data + FILE_HEADER_SIZE;
  header.pixel_offset = read_u32(data + 10);
  header.info_size = read_u32(info);
  if (header.info_size != CORE_HEADER_SIZE && header.info_size < INFO_HEADER_SIZE)
    refuse_damaged("information header of " + std::to_string(header.info_size) + " bytes");
  if (header.info_size > size - FILE_HEADER_SIZE) refuse_damaged("the headers are cut short");
  header.headers_end = FILE_HEADER_SIZE + header.info_size;
  if (header.info_size == CORE_HEADER_SIZE) {
    header.width = read_u16(info + 4);
    header.stored_height = read_u16(info + 6);
    header.bits_per_pixel = read_u16(info + 10);
    return header;
  }
  header.width = read_i32(info + 4);
  header.stored_height = read_i32(info + 8);
  header.bits_per_pixel = read_u16(info + 14);
  header.compression = read_u32(info + 16);
  header.colours_used = read_u32(info + 32);
  header.important_colours = read_u32(info + 36);
  return header;
}

bool depth_fits_compression(const Header& header) {
  switch (header.bits_per_pixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  switch (header.compression) {
    case BI_RGB: return true;
    case BI_RLE8: return header.bits_per_pixel == 8;
    case BI_RLE4: return header.bits_per_pixel == 4;
    default: return header.bits_per_pixel == 16 || header.bits_per_pixel == 32;
  }
}

void check_format(const Header& header) {
  if (header.compression == BI_JPEG || header.compression == BI_PNG)
    throw Refusal{"JPEG- or PNG-compressed BMP is not supported"};
  if (header.compression > BI_ALPHABITFIELDS)
    refuse_damaged("unknown compression " + std::to_string(header.compression));
  if (!depth_fits_compression(header))
    refuse_damaged(std::to_string(header.bits_per_pixel) + " bits per pixel with compression " +
                   std::to_string(header.compression));
  // INT32_MIN has no positive counterpart, so it is refused with the zero height.
  if (header.width <= 0 || header.stored_height == 0 || header.stored_height == INT32_MIN)
    refuse_damaged("width " + std::to_string(header.width) + ", height " +
                   std::to_string(header.stored_height));
}

// How the stored samples become colours: a colour table for 1, 4 and 8 bits,
// three channels for the rest.
struct PixelFormat {
  int bits_per_pixel = 0;
  std::vector<uint8_t> table;  // 256 RGB entries; those the file leaves out stay black
  Channel channels[3];

  void colour(uint32_t sample, uint8_t* rgb) const {
    if (bits_per_pixel <= 8) {
      std::memcpy(rgb, &table[sample * 3], 3);
      return;
    }
    for (int c = 0; c < 3; ++c) rgb[c] = channels[c].value(sample);
  }
};

// The table stands right after the information header, with the colours-used
// count of entries (every entry of the depth when it is 0). The oldest header
// has no count: its table holds what fits before the pixel data, at most one
// entry per index.
void read_colour_table(const uint8_t* data, size_t size, Header& header, PixelFormat& format) {
  bool core = header.info_size == CORE_HEADER_SIZE;
  size_t entry_size = core ? 3 : 4;
  size_t start = header.headers_end;
  size_t entries = header.colours_used ? header.colours_used : size_t{1} << header.bits_per_pixel;
  if (core && header.pixel_offset >= start)
    entries = std::min(entries, (header.pixel_offset - start) / entry_size);
  if (entries > MAX_COLOUR_TABLE_ENTRIES)
    refuse_damaged("colour table of " + std::to_string(entries) + " entries");
  if (entries * entry_size > size - start) refuse_damaged("the colour table is cut short");
  format.table.assign(MAX_COLOUR_TABLE_ENTRIES * 3, 0);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* stored = data + start + i * entry_size;  // blue, green, red
    format.table[i * 3] = stored[2];
    format.table[i * 3 + 1] = stored[1];
    format.table[i * 3 + 2] = stored[0];
  }
  header.headers_end = start + entries * entry_size;
}

// Bit-field masks sit in the larger headers, or after a 40-byte one; without
// them 16 bits are 5-5-5 and 24 and 32 bits 8-8-8.
void read_channels(const uint8_t* data, size_t size, Header& header, PixelFormat& format) {
  uint32_t masks[3] = {0x7C00, 0x3E0, 0x1F};
  if (header.bits_per_pixel > 16) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (header.compression == BI_BITFIELDS || header.compression == BI_ALPHABITFIELDS) {
    size_t at = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    if (header.info_size < INFO_HEADER_SIZE + 12) {
      size_t length = header.compression == BI_ALPHABITFIELDS ? 16 : 12;
      if (length > size - header.headers_end) refuse_damaged("the bit-field masks are cut short");
      // ImageMagick's BMP3 writer announces masks at 16 bits and leaves them out.
      if (header.pixel_offset < header.headers_end + length)
        refuse_damaged("no bit-field masks before the pixel data");
      at = header.headers_end;
      header.headers_end += length;
    }
    for (int c = 0; c < 3; ++c) masks[c] = read_u32(data + at + 4 * c);
  }
  for (int c = 0; c < 3; ++c) format.channels[c] = channel_of(masks[c], header.bits_per_pixel, c);
}

// The picture's rows in the order the file stores them: the first stored row
// is the bottom one unless the file is top-down; `flip` puts the top row first.
class RowPlacer {
 public:
  RowPlacer(BitmapFile& bitmap, bool top_down, bool flip)
      : bitmap_(bitmap), reverse_(flip && !top_down), top_down_(top_down) {}

  uint8_t* row(size_t stored_row) const {
    size_t target = reverse_ ? bitmap_.height - 1 - stored_row : stored_row;
    return &bitmap_.pixels[target * bitmap_.width * 3];
  }

  // The row as the user sees the picture, top row 0, for messages.
  size_t picture_row(size_t stored_row) const {
    return top_down_ ? stored_row : bitmap_.height - 1 - stored_row;
  }

 private:
  BitmapFile& bitmap_;
  bool reverse_;
  bool top_down_;
};

uint32_t stored_sample(const uint8_t* row, size_t x, int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1: return row[x / 8] >> (7 - x % 8) & 1;
    case 4: return row[x / 2] >> (x % 2 ? 0 : 4) & 0xF;
    case 8: return row[x];
    case 16: return read_u16(row + 2 * x);
    case 24: return row[3 * x] | row[3 * x + 1] << 8 | static_cast<uint32_t>(row[3 * x + 2]) << 16;
    default: return read_u32(row + 4 * x);
  }
}

void decode_uncompressed(const uint8_t* pixels, size_t available, const PixelFormat& format,
                         const RowPlacer& rows, const BitmapFile& bitmap) {
  size_t width = static_cast<size_t>(bitmap.width), height = static_cast<size_t>(bitmap.height);
  // Each stored row is padded to a multiple of 4 bytes. The width is below 2^31,
  // so the row size cannot overflow, and checking it first keeps the rest small.
  size_t stride = (width * format.bits_per_pixel + 31) / 32 * 4;
  if (stride > available || height > available / stride)
    refuse_damaged("the pixel array is cut short (" + std::to_string(height) + " rows of " +
                   std::to_string(stride) + " bytes, the file holds " +
                   std::to_string(available) + ")");
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* stored = pixels + y * stride;
    uint8_t* rgb = rows.row(y);
    for (size_t x = 0; x < width; ++x, rgb += 3)
      format.colour(stored_sample(stored, x, format.bits_per_pixel), rgb);
  }
}

// Run-length data: pairs of a count and a value, where a count of 0 starts an
// escape (end of line, end of picture, delta, or an absolute run of stored
// pixels padded to an even number of bytes). Pixels no run reaches keep index 0.
// A run may cover the fill of the row as an uncompressed row would store it
// (ImageMagick writes those pixels); what lies past the width is dropped.
class RleDecoder {
 public:
  RleDecoder(const uint8_t* data, size_t size, int bits_per_pixel, const BitmapFile& bitmap,
             const RowPlacer& rows)
      : next_(data), end_(data + size), nibbles_(bits_per_pixel == 4),
        width_(static_cast<size_t>(bitmap.width)), height_(static_cast<size_t>(bitmap.height)),
        stored_width_(nibbles_ ? (width_ + 7) / 8 * 8 : (width_ + 3) / 4 * 4),
        rows_(rows), indexes_(width_ * height_, 0) {}

  // Stored indexes, row after row in file order, once the end of picture is reached.
  const std::vector<uint8_t>& decode() {
    for (;;) {
      uint8_t count = byte(), value = byte();
      if (count) {
        start_run(count);
        for (uint8_t i = 0; i < count; ++i) put(index_at(value, i));
      } else if (value == 0) {
        x_ = 0;
        ++y_;
      } else if (value == 1) {
        return indexes_;
      } else if (value == 2) {
        delta();
      } else {
        absolute(value);
      }
    }
  }

 private:
  uint8_t byte() {
    if (next_ == end_) refuse_damaged("the run-length data are cut short");
    return *next_++;
  }

  // The i-th index a byte holds in a run: the byte itself, or at 4 bits its
  // high and low nibble in turn.
  uint8_t index_at(uint8_t value, uint8_t i) const {
    if (!nibbles_) return value;
    return i % 2 ? value & 0xF : value >> 4;
  }

  // Checks that the next `count` pixels stay in the stored row.
  void start_run(size_t count) const {
    if (y_ >= height_) refuse_damaged("a run goes past the last row");
    if (x_ + count > stored_width_)
      refuse_damaged("a run goes past the end of row " + std::to_string(rows_.picture_row(y_)));
  }

  void put(uint8_t index) {
    if (x_ < width_) indexes_[y_ * width_ + x_] = index;
    ++x_;
  }

  void delta() {
    x_ += byte();
    y_ += byte();
    if (x_ > stored_width_ || y_ >= height_) refuse_damaged("a delta leaves the picture");
  }

  void absolute(uint8_t count) {
    start_run(count);
    uint8_t value = 0;
    for (uint8_t i = 0; i < count; ++i) {
      if (!nibbles_ || i % 2 == 0) value = byte();
      put(index_at(value, i));
    }
    size_t stored_bytes = nibbles_ ? (count + 1) / 2 : count;
    if (stored_bytes % 2) byte();
  }

  const uint8_t* next_;
  const uint8_t* end_;
  bool nibbles_;
  size_t width_, height_;
  size_t stored_width_;  // pixels of a stored row with its fill
  const RowPlacer& rows_;
  std::vector<uint8_t> indexes_;
  size_t x_ = 0, y_ = 0;
};

void decode_rle(const uint8_t* pixels, size_t available, const PixelFormat& format,
                const RowPlacer& rows, const BitmapFile& bitmap) {
  RleDecoder decoder(pixels, available, format.bits_per_pixel, bitmap, rows);
  const std::vector<uint8_t>& indexes = decoder.decode();
  size_t width = static_cast<size_t>(bitmap.width);
  for (size_t y = 0; y < static_cast<size_t>(bitmap.height); ++y) {
    uint8_t* rgb = rows.row(y);
    for (size_t x = 0; x < width; ++x, rgb += 3) format.colour(indexes[y * width + x], rgb);
  }
}

void decode_bitmap(BitmapFile& bitmap, const uint8_t* data, size_t size, bool flip) {
  Header header = read_header(data, size);
  check_format(header);
  bool top_down = header.stored_height < 0;
  long long height = top_down ? -static_cast<long long>(header.stored_height) : header.stored_height;
  if (header.width * height > MAX_PICTURE_PIXELS)
    throw Refusal{too_large_reason(header.width, height)};

  PixelFormat format;
  format.bits_per_pixel = header.bits_per_pixel;
  if (header.bits_per_pixel <= 8) read_colour_table(data, size, header, format);
  else read_channels(data, size, header, format);
  if (header.pixel_offset < header.headers_end || header.pixel_offset > size)
    refuse_damaged("pixel data at offset " + std::to_string(header.pixel_offset) +
                   ", outside " + std::to_string(header.headers_end) + " to " +
                   std::to_string(size));

  bitmap.width = header.width;
  bitmap.height = static_cast<int>(height);
  bitmap.colours_used = header.colours_used;
  bitmap.important_colours = header.important_colours;
  bitmap.pixels.resize(static_cast<size_t>(header.width) * height * 3);
  RowPlacer rows(bitmap, top_down, flip);
  const uint8_t* pixels = data + header.pixel_offset;
  size_t available = size - header.pixel_offset;
  if (header.compression == BI_RLE8 || header.compression == BI_RLE4)
    decode_rle(pixels, available, format, rows, bitmap);
  else
    decode_uncompressed(pixels, available, format, rows, bitmap);
}

bool parse_bitmap(BitmapFile& bitmap, const uint8_t* data, size_t size, bool flip,
                  std::string& reason) {
  try {
    decode_bitmap(bitmap, data, size, flip);
    return true;
  } catch (const Refusal& refusal) {
    bitmap = BitmapFile();
    reason = refusal.reason;
    return false;
  }
}

bool has_png_signature(const uint8_t* data, size_t size) {
  static const uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= sizeof SIGNATURE && std::memcmp(data, SIGNATURE, sizeof SIGNATURE) == 0;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Only a regular file is read: a FIFO would wait for a writer and a device
// such as /dev/zero never end.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& data, std::string& reason) {
  std::error_code missing;
  if (std::filesystem::exists(path, missing) && !is_regular_file(path)) {
    reason = regular_file_problem(path);
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reason = errno == ENOENT ? "no such file" : std::strerror(errno);
    return false;
  }
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
    data.insert(data.end(), block, block + got);
  if (std::ferror(file.get())) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string too_large_reason(long long width, long long height) {
  return "picture of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels is too large (at most " + std::to_string(MAX_PICTURE_PIXELS) + ")";
}

bool parse_picture(BitmapFile& bitmap, const uint8_t* data, size_t size, bool flip,
                   std::string& reason) {
  bitmap = BitmapFile();
  if (size >= 2 && data[0] == 'B' && data[1] == 'M')
    return parse_bitmap(bitmap, data, size, flip, reason);
  if (has_png_signature(data, size)) return parse_png(bitmap, data, size, reason);
  reason = NOT_A_PICTURE;
  return false;
}

bool load_bitmap_file(BitmapFile& bitmap, const std::string& path, bool flip,
                      std::string& reason) {
  bitmap = BitmapFile();
  std::vector<uint8_t> data;
  if (!read_whole_file(path, data, reason)) return false;
  return parse_picture(bitmap, data.data(), data.size(), flip, reason);
}

void print_bitmap_report(const BitmapFile& bitmap, const std::string& path) {
  long long size = static_cast<long long>(bitmap.width) * bitmap.height * 3;
  std::printf("\nfilename:%s \nsize=%lld \nwidth=%d \nheight=%d \nbitsperpixel=%d \ncolors=%u "
              "\nimpcolors=%u\n",
              path.c_str(), size, bitmap.width, bitmap.height, 24, bitmap.colours_used,
              bitmap.important_colours);
}
