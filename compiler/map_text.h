// The pieces of the text maps written beside an image (the line map and the
// symbol map): numbers put together by hand, file names escaped so that any
// byte survives, and the image's CRC-32 that ties a map to its image.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// CRC-32 as zip files use it (reflected polynomial 0xEDB88320).
uint32_t crc32_of(const std::string& bytes);

// value in lower-case hexadecimal, at least min_digits digits.
void append_hex(std::string& out, unsigned value, int min_digits);
void append_decimal(std::string& out, long value);
// " VALUE VALUE ...": each value in decimal after a space, fields of a
// map's line, appended in one piece.
void append_decimal_fields(std::string& out, std::initializer_list<long> values);
// "WORD VALUE VALUE ...\n": a whole line of numbers.
void append_numbers_line(std::string& out, std::string_view word, std::initializer_list<long> values);
// A file name as the maps store it: "\\" for a backslash, "\n" for a line
// feed, "\xHH" for any other byte below 0x20 and for 0x7f.
void append_escaped_name(std::string& out, const std::string& name);
// "image SIZE CRC32\n", the line that names the image a map was made for.
void append_image_line(std::string& out, const std::string& image);
