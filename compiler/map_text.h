// The pieces of the text maps written beside an image (the line map and the
// symbol map): numbers put together by hand, file names escaped so that any
// byte survives, and the image's CRC-32 that ties a map to its image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crc32.h"

// value in lower-case hexadecimal, at least min_digits digits (up to 8).
void append_hex(std::string& out, unsigned value, int min_digits);
void append_decimal(std::string& out, long value);
// A file name as the maps store it: "\\" for a backslash, "\n" for a line
// feed, "\xHH" for any other byte below 0x20 and for 0x7f.
void append_escaped_name(std::string& out, const std::string& name);
// "image SIZE CRC32\n", the line that names the image a map was made for.
void append_image_line(std::string& out, const std::string& image);

extern const char HEX_DIGITS[];      // "0123456789abcdef"
extern const char DECIMAL_PAIRS[];   // "000102...99": two digits at a time

// One line of a map, put together in a buffer and added to the map's text
// in one piece (a line longer than the buffer in several); end() adds the
// line feed and whatever is still in the buffer. A map holds many short
// lines of numbers, so they are not appended field by field; the pieces are
// written here, where the compiler can fold them into the caller.
class MapLine {
 public:
  explicit MapLine(std::string& out) : out_(out) {}
  MapLine(const MapLine&) = delete;
  MapLine& operator=(const MapLine&) = delete;

  // text as it stands
  MapLine& word(std::string_view text) {
    make_room(text.size());
    if (text.size() > sizeof buffer_) {
      out_.append(text.data(), text.size());
    } else {
      text.copy(buffer_ + used_, text.size());
      used_ += text.size();
    }
    return *this;
  }

  // " VALUE" in decimal
  MapLine& number(long value) {
    make_room(FIELD_MAX);
    buffer_[used_++] = ' ';
    if (value < 0) buffer_[used_++] = '-';
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    size_t digits = 1;
    for (unsigned long bound = 10; digits < 20 && magnitude >= bound; bound *= 10) ++digits;
    char* digit = buffer_ + used_ + digits;
    for (; magnitude >= 100; magnitude /= 100) {
      const char* pair = DECIMAL_PAIRS + 2 * (magnitude % 100);
      *--digit = pair[1];
      *--digit = pair[0];
    }
    if (magnitude >= 10) {
      *--digit = DECIMAL_PAIRS[2 * magnitude + 1];
      *--digit = DECIMAL_PAIRS[2 * magnitude];
    } else {
      *--digit = static_cast<char>('0' + magnitude);
    }
    used_ += digits;
    return *this;
  }

  // " VALUE" in lower-case hexadecimal, at least min_digits digits (up to 8)
  MapLine& hex(unsigned value, int min_digits) {
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    if (digits < min_digits) digits = min_digits < 8 ? min_digits : 8;
    make_room(9);
    buffer_[used_++] = ' ';
    for (int i = digits - 1; i >= 0; --i, value >>= 4) buffer_[used_ + i] = HEX_DIGITS[value & 0xFu];
    used_ += static_cast<size_t>(digits);
    return *this;
  }

  void end() {
    make_room(1);
    buffer_[used_++] = '\n';
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t FIELD_MAX = 22;  // a space, a sign and the 20 digits of a long

  void make_room(size_t size) {
    if (used_ + size <= sizeof buffer_) return;
    out_.append(buffer_, used_);
    used_ = 0;
  }

  std::string& out_;
  char buffer_[128];
  size_t used_ = 0;
};
