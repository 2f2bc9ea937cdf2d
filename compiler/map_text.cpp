/*
 * Appends numbers, escaped names and the image line to the caller's string, keeping what it
 * already holds. Both number writers take the lowest digit first and therefore fill their buffers
 * from the right.
 */
#include "map_text.h"

// The extern declaration in the header gives this const array external linkage, which MapLine's
// inline code needs.
const char HEX_DIGITS[] = "0123456789abcdef";

// The digits are put together in a buffer and appended in one piece.
void append_hex(std::string& out, unsigned value, int min_digits) {
  // Starting at 1 makes zero print as one digit, and stopping at 8 avoids a shift by 32 bits.
  int digits = 1;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  if (digits < min_digits) digits = min_digits < 8 ? min_digits : 8;
  char text[8];
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = HEX_DIGITS[value & 0xFu];
  out.append(text, static_cast<size_t>(digits));
}

void append_decimal(std::string& out, long value) {
  char text[24];
  char* start = text + sizeof text;
  // Negated as unsigned, because the most negative long has no positive counterpart.
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  out.append(start, static_cast<size_t>(text + sizeof text - start));
}

const char DECIMAL_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void append_escaped_name(std::string& out, const std::string& name) {
  // Read as unsigned so that bytes from 0x80 up are copied unchanged instead of comparing as
  // negative.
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
