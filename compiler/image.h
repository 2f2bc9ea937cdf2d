// The image: functions appended as they are finished, each followed by the
// string texts it first referenced; then the main code, the initial data
// records, and the 30-byte header written last into the space kept for it.
// It is built in memory and written with its line map once both are
// complete, all or none (write_all_or_none), so a failed compilation leaves
// the previous files as they were.
#pragma once

#include <cstdint>
#include <string>

struct CompileContext;

constexpr int IMAGE_HEADER_SIZE = 30;
// Image addresses are 16-bit and string references carry bit 15, so the code
// section must stay below this size.
constexpr int IMAGE_CODE_LIMIT = 0x8000;
// Every image gives its program a stack of this many words; a function's
// frame must fit in it.
constexpr int IMAGE_STACK_WORDS = 100;

struct ImageHeader {
  uint16_t version;
  uint8_t target;
  uint16_t code_offset;
  uint16_t code_size;
  uint16_t entry;
  uint16_t data_offset;
  uint16_t data_size;
  uint16_t variable_words;
  uint16_t stack_words;
  uint16_t heap_bytes;
  uint16_t heap_handles;
};

constexpr int DATA_WORDS_MAX = 32768;  // words of the global variable area

// The image writer's part of a compilation.
struct ImageWriter {
  // Bytes of code and string texts written so far. Kept wider than the 16
  // bits of an image address so that passing 0x8000 can be seen.
  int offset;
  uint16_t data_words;           // the global variable area's words so far
  int16_t data[DATA_WORDS_MAX];  // their initial values
  ImageHeader header;
  std::string bytes;             // the image as built; written with its maps once complete
};

// The header's 30 bytes, magic first, fields little-endian.
void encode_header(const ImageHeader& header, uint8_t bytes[IMAGE_HEADER_SIZE]);

// Starts the image with the space for its header.
void open_image(CompileContext& cx);
// Places the strings the buffer references, lists and writes the buffer and
// those strings, and empties the buffer.
void write_function(CompileContext& cx, const char* name);
// Every function starts at an even address: pads with a zero byte when needed.
void align_function_start(CompileContext& cx);
// HALT, the main code, the data records, the header, the listing's symbol
// dump and the size report.
void finish_image(CompileContext& cx);
