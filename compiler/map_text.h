// The pieces of the text maps written beside an image (the line map and the
// symbol map): numbers put together by hand, file names escaped so that any
// byte survives, and the image's CRC-32 that ties a map to its image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// CRC-32 as zip files use it (reflected polynomial 0xEDB88320).
uint32_t crc32_of(const std::string& bytes);

// value in lower-case hexadecimal, at least min_digits digits.
void append_hex(std::string& out, unsigned value, int min_digits);
void append_decimal(std::string& out, long value);

// One line of a map, put together in a buffer and added to the map's text
// in one piece (a line longer than the buffer in several); end() adds the
// line feed and whatever is still in the buffer. A map holds many short
// lines of numbers, so they are not appended field by field.
class MapLine {
 public:
  explicit MapLine(std::string& out) : out_(out) {}
  MapLine(const MapLine&) = delete;
  MapLine& operator=(const MapLine&) = delete;

  MapLine& word(std::string_view text);          // text as it stands
  MapLine& number(long value);                   // " VALUE" in decimal
  MapLine& hex(unsigned value, int min_digits);  // " VALUE" in lower-case hexadecimal
  void end();

 private:
  void make_room(size_t size);

  std::string& out_;
  char buffer_[128];
  size_t used_ = 0;
};
// A file name as the maps store it: "\\" for a backslash, "\n" for a line
// feed, "\xHH" for any other byte below 0x20 and for 0x7f.
void append_escaped_name(std::string& out, const std::string& name);
// "image SIZE CRC32\n", the line that names the image a map was made for.
void append_image_line(std::string& out, const std::string& image);
