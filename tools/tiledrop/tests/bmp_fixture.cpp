// BMP and PPM writers for the test pictures.
#include "bmp_fixture.h"

#include <algorithm>
#include <stdexcept>

// Builds whole picture files in memory as byte strings. bmp_bytes derives everything from a
// Picture: it gathers a colour table for the indexed depths, stores the rows, and fills in a
// zeroed header once the sizes are known. raw_bmp_bytes takes its parts as given and does not
// check that they agree, so it can also describe inconsistent files. ppm_bytes and pam_bytes put a
// text header before the raw samples.
Picture::Picture(int w, int h, Colour fill)
    : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

// The string must already reach offset + 4, since indexing does not grow it. The value 0x01020304
// is stored as 04 03 02 01.
void put_u32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

void put_u16(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

namespace {

// Keeps colours in order of first appearance, so the top left pixel's colour gets index 0.
std::vector<Colour> distinct_colours(const Picture& picture) {
  std::vector<Colour> colours;
  for (const Colour& c : picture.pixels)
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  return colours;
}

// A missing colour would give colours.size(), but bmp_bytes builds the table from the same
// picture, so each pixel is found.
size_t index_of(const std::vector<Colour>& colours, const Colour& c) {
  return static_cast<size_t>(std::find(colours.begin(), colours.end(), c) - colours.begin());
}

// Rows are filled with zeros to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, stored as
// 12.
std::string stored_row(const Picture& picture, int y, int bits,
                       const std::vector<Colour>& table) {
  std::string row;
  for (int x = 0; x < picture.width; ++x) {
    Colour c = picture.pixels[static_cast<size_t>(y) * picture.width + x];
    if (bits == 24) {
      row += static_cast<char>(c.blue);
      row += static_cast<char>(c.green);
      row += static_cast<char>(c.red);
    } else if (bits == 8) {
      row += static_cast<char>(index_of(table, c));
    } else if (x % 2 == 0) {
      row += static_cast<char>(index_of(table, c) << 4);
    } else {
      // The even pixel before this one appended the byte and set its high half: indices 2 and 5
      // give 0x20, then 0x25. An odd width leaves the last low half zero.
      row.back() = static_cast<char>(row.back() | index_of(table, c));
    }
  }
  while (row.size() % 4) row += '\0';
  return row;
}

}  // namespace

std::string bmp_bytes(const Picture& picture, const BmpForm& form) {
  std::vector<Colour> table;
  if (form.bits_per_pixel != 24) {
    table = distinct_colours(picture);
    // At most 16 or 256 colours; a larger index would not fit its 4 or 8 bits.
    if (table.size() > (1u << form.bits_per_pixel))
      throw std::runtime_error("too many colours for the colour table");
  }
  std::string pixels;
  for (int i = 0; i < picture.height; ++i) {
    // Bottom-up is the usual BMP order: a height of 3 stores rows 2, 1, 0.
    int y = form.top_down ? i : picture.height - 1 - i;
    pixels += stored_row(picture, y, form.bits_per_pixel, table);
  }
  // With a 40-byte header and 4 colours this is 14 + 40 + 16 = 70.
  size_t pixel_offset = 14 + form.info_size + table.size() * 4;
  std::string bytes(14 + form.info_size, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  put_u32(bytes, 2, static_cast<uint32_t>(pixel_offset + pixels.size()));
  put_u32(bytes, 10, static_cast<uint32_t>(pixel_offset));
  put_u32(bytes, 14, form.info_size);
  put_u32(bytes, 18, static_cast<uint32_t>(picture.width));
  put_u32(bytes, 22, static_cast<uint32_t>(form.top_down ? -picture.height : picture.height));
  put_u16(bytes, 26, 1);
  put_u16(bytes, 28, static_cast<uint16_t>(form.bits_per_pixel));
  put_u32(bytes, 34, static_cast<uint32_t>(pixels.size()));
  // The count is needed for a short table, because zero means a full one at indexed depths.
  put_u32(bytes, 46, static_cast<uint32_t>(table.size()));
  return bytes + colour_table(table) + pixels;
}

std::string ppm_bytes(const Picture& picture) {
  std::string bytes = "P6\n" + std::to_string(picture.width) + " " +
                      std::to_string(picture.height) + "\n255\n";
  for (const Colour& c : picture.pixels) {
    bytes += static_cast<char>(c.red);
    bytes += static_cast<char>(c.green);
    bytes += static_cast<char>(c.blue);
  }
  return bytes;
}

// An index past the last pixel leaves the whole picture opaque.
std::string pam_bytes(const Picture& picture, size_t transparent) {
  std::string bytes = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " +
                      std::to_string(picture.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const Colour& c = picture.pixels[i];
    bytes += static_cast<char>(c.red);
    bytes += static_cast<char>(c.green);
    bytes += static_cast<char>(c.blue);
    bytes += static_cast<char>(i == transparent ? 0 : 255);
  }
  return bytes;
}

std::string raw_bmp_bytes(const RawBmp& raw) {
  std::string bytes(14 + raw.info_size, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  size_t pixel_offset = bytes.size() + raw.after_header.size();
  put_u32(bytes, 2, static_cast<uint32_t>(pixel_offset + raw.pixels.size()));
  put_u32(bytes, 10, static_cast<uint32_t>(pixel_offset));
  put_u32(bytes, 14, raw.info_size);
  if (raw.info_size == 12) {
    // Only the low 16 bits survive here, so a height of -1 is stored as 65535.
    put_u16(bytes, 18, static_cast<uint16_t>(raw.width));
    put_u16(bytes, 20, static_cast<uint16_t>(raw.height));
    put_u16(bytes, 22, 1);
    put_u16(bytes, 24, raw.bits_per_pixel);
  } else {
    put_u32(bytes, 18, static_cast<uint32_t>(raw.width));
    put_u32(bytes, 22, static_cast<uint32_t>(raw.height));
    put_u16(bytes, 26, 1);
    put_u16(bytes, 28, raw.bits_per_pixel);
    put_u32(bytes, 30, raw.compression);
    put_u32(bytes, 34, static_cast<uint32_t>(raw.pixels.size()));
    put_u32(bytes, 46, raw.colours_used);
    // The header must have room for the masks: four of them need an info_size of at least 56.
    for (size_t i = 0; i < raw.header_masks.size(); ++i)
      put_u32(bytes, 14 + 40 + 4 * i, raw.header_masks[i]);
  }
  return bytes + raw.after_header + raw.pixels;
}

std::string colour_table(const std::vector<Colour>& colours, bool core) {
  std::string table;
  for (const Colour& c : colours) {
    table += static_cast<char>(c.blue);
    table += static_cast<char>(c.green);
    table += static_cast<char>(c.red);
    if (!core) table += '\0';
  }
  return table;
}

std::string words32(const std::vector<uint32_t>& words) {
  std::string bytes(words.size() * 4, '\0');
  for (size_t i = 0; i < words.size(); ++i) put_u32(bytes, 4 * i, words[i]);
  return bytes;
}
