#include "map_text.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> CRC_TABLE = crc_table();
const char HEX_DIGITS[] = "0123456789abcdef";

}  // namespace

uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = (crc >> 8) ^ CRC_TABLE[(crc ^ byte) & 0xFFu];
  return ~crc;
}

// The digits are put together back to front in a buffer and appended in one
// piece: the maps hold several numbers on every line.
void append_hex(std::string& out, unsigned value, int min_digits) {
  int digits = 1;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  if (digits < min_digits) digits = min_digits;
  char text[8];
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = HEX_DIGITS[value & 0xFu];
  out.append(text, static_cast<size_t>(digits));
}

namespace {

// value in decimal, ending just before end, with what comes before it:
// returns where the text starts.
char* decimal_before(char* end, long value) {
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return end;
}

}  // namespace

void append_decimal(std::string& out, long value) {
  char text[24];
  char* start = decimal_before(text + sizeof text, value);
  out.append(start, static_cast<size_t>(text + sizeof text - start));
}

namespace {

// value in decimal at at, two digits at a time; returns the end. At most
// 20 digits and a sign.
char* write_decimal(char* at, long value) {
  static const char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (value < 0) *at++ = '-';
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int digits = 1;
  for (unsigned long bound = 10; digits < 20 && magnitude >= bound; bound *= 10) ++digits;
  char* digit = at + digits;
  for (; magnitude >= 100; magnitude /= 100) {
    const char* pair = PAIRS + 2 * (magnitude % 100);
    *--digit = pair[1];
    *--digit = pair[0];
  }
  if (magnitude >= 10) {
    *--digit = PAIRS[2 * magnitude + 1];
    *--digit = PAIRS[2 * magnitude];
  } else {
    *--digit = static_cast<char>('0' + magnitude);
  }
  return at + digits;
}

constexpr size_t FIELD_MAX = 22;  // a space, a sign and the 20 digits of a long

}  // namespace

void MapLine::make_room(size_t size) {
  if (used_ + size <= sizeof buffer_) return;
  out_.append(buffer_, used_);
  used_ = 0;
}

MapLine& MapLine::word(std::string_view text) {
  make_room(text.size());
  if (text.size() > sizeof buffer_) {
    out_.append(text.data(), text.size());
  } else {
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
  }
  return *this;
}

MapLine& MapLine::number(long value) {
  make_room(FIELD_MAX);
  buffer_[used_] = ' ';
  used_ = static_cast<size_t>(write_decimal(buffer_ + used_ + 1, value) - buffer_);
  return *this;
}

MapLine& MapLine::hex(unsigned value, int min_digits) {
  int digits = 1;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  if (digits < min_digits) digits = std::min(min_digits, 8);
  make_room(1 + static_cast<size_t>(digits));
  buffer_[used_++] = ' ';
  for (int i = digits - 1; i >= 0; --i, value >>= 4) buffer_[used_ + i] = HEX_DIGITS[value & 0xFu];
  used_ += static_cast<size_t>(digits);
  return *this;
}

void MapLine::end() {
  make_room(1);
  buffer_[used_++] = '\n';
  out_.append(buffer_, used_);
  used_ = 0;
}

void append_escaped_name(std::string& out, const std::string& name) {
  for (unsigned char c : name) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += HEX_DIGITS[c >> 4];
      out += HEX_DIGITS[c & 0xFu];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void append_image_line(std::string& out, const std::string& image) {
  out += "image ";
  append_decimal(out, static_cast<long>(image.size()));
  out += ' ';
  append_hex(out, crc32_of(image), 8);
  out += '\n';
}
