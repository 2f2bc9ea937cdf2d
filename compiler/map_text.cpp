#include "map_text.h"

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

constexpr size_t FIELD_MAX = 22;  // a space, a sign and the 20 digits of a long

// value in decimal at at, two digits at a time; returns the end.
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

// The fields of values, each after a space, and the line feed when asked
// for, put together in a buffer and appended in pieces of several fields.
void append_fields(std::string& out, std::initializer_list<long> values, bool line_feed) {
  char text[8 * FIELD_MAX + 1];
  char* const full = text + 8 * FIELD_MAX;  // keeps a byte for the line feed
  char* at = text;
  for (long value : values) {
    if (at + FIELD_MAX > full) {
      out.append(text, static_cast<size_t>(at - text));
      at = text;
    }
    *at++ = ' ';
    at = write_decimal(at, value);
  }
  if (line_feed) *at++ = '\n';
  out.append(text, static_cast<size_t>(at - text));
}

}  // namespace

void append_decimal_fields(std::string& out, std::initializer_list<long> values) {
  append_fields(out, values, false);
}

void append_numbers_line(std::string& out, std::string_view word, std::initializer_list<long> values) {
  out.append(word.data(), word.size());
  append_fields(out, values, true);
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
