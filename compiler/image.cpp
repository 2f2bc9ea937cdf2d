/*
 * Builds the bytecode image in one growing byte string. open_image has to come first, since
 * finish_image later overwrites the first 30 bytes with the header; between them, write_function
 * moves the code gathered in cx.code into the image and empties that buffer. cx.image.offset
 * counts code and text bytes without the header, so it is the address of whatever is written next.
 */
#include "image.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code.h"
#include "context.h"
#include "diag.h"
#include "listing.h"
#include "symbol_map.h"

using namespace bytecode;

namespace {

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put_word(uint8_t* at, uint16_t word) {
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
}

// Leaves image.offset alone: writers of code and texts advance it themselves, while the data
// records must not.
void append(ImageWriter& image, const void* bytes, size_t count) {
  image.bytes.append(static_cast<const char*>(bytes), count);
}

// Gives every literal the buffer references its address after the code and
// resolves the LIT operands waiting for it, newest literal first.
std::vector<StringLiteral*> place_strings(CompileContext& cx, int code_size) {
  std::vector<StringLiteral*> placed = take_waiting_strings(cx);
  // The code is not in the image yet, so offset is still the function's start and its texts begin
  // code_size further on.
  int address = cx.image.offset + code_size;
  for (StringLiteral* literal : placed) {
    // The extra 1 is the text's terminating zero. At address 0x7FF0 a length of 14 reaches 0x7FFF
    // and passes; 15 would reach 0x8000 and run into bit 15.
    if (address + literal->length + 1 >= IMAGE_CODE_LIMIT) fatal_error("insufficient code space");
    literal->placed = 1;
    literal->address = static_cast<uint16_t>(address | 0x8000);
    fill_chain(cx.code, literal->chain, literal->address);
    literal->chain = 0;
    address += literal->length + 1;
  }
  return placed;
}

// Needs the list in the order place_strings used, because the addresses already patched into the
// code assume it.
void write_strings(CompileContext& cx, const std::vector<StringLiteral*>& literals) {
  for (StringLiteral* literal : literals) {
    append(cx.image, literal->text, static_cast<size_t>(literal->length) + 1);
    cx.image.offset += literal->length + 1;
  }
}

// One record per run of nonzero words: start, count, the words.
std::vector<uint8_t> data_records(const ImageWriter& image) {
  // The words 0, 5, 7, 0, 0, 9 give the records 1, 2, 5, 7 and 5, 1, 9: 14 bytes. An area of zeros
  // gives no records.
  std::vector<uint8_t> records;
  int index = 0;
  while (index < image.data_words) {
    if (image.data[index] == 0) {
      ++index;
      continue;
    }
    int start = index;
    while (index < image.data_words && image.data[index] != 0) ++index;
    uint8_t word[2];
    for (int value : {start, index - start}) {
      put_word(word, static_cast<uint16_t>(value));
      records.insert(records.end(), word, word + 2);
    }
    for (int i = start; i < index; ++i) {
      put_word(word, static_cast<uint16_t>(image.data[i]));
      records.insert(records.end(), word, word + 2);
    }
  }
  return records;
}

int heap_size(const ImageHeader& header) {
  return header.heap_bytes ? header.heap_bytes + 2 * header.heap_handles + 24 : 0;
}

std::string size_report(const ImageHeader& header) {
  int variable_size = 2 * header.variable_words;
  int stack_size = 2 * header.stack_words;
  auto line = [](const char* label, int value) { return std::string(label) + std::to_string(value) + "\n"; };
  return line("code size:     ", header.code_size) + line("variable size: ", variable_size) +
         line("stack size:    ", stack_size) + line("heap size:     ", heap_size(header)) +
         line("total sram:    ", variable_size + stack_size + heap_size(header));
}

}  // namespace

void encode_header(const ImageHeader& header, uint8_t bytes[IMAGE_HEADER_SIZE]) {
  std::memset(bytes, 0, IMAGE_HEADER_SIZE);
  // Eight bytes take in the terminating zero after the seven letters.
  std::memcpy(bytes, "QKBASIC", 8);
  put_word(bytes + 8, header.version);
  bytes[10] = header.target;
  put_word(bytes + 12, header.code_offset);
  put_word(bytes + 14, header.code_size);
  put_word(bytes + 16, header.entry);
  put_word(bytes + 18, header.data_offset);
  put_word(bytes + 20, header.data_size);
  put_word(bytes + 22, header.variable_words);
  put_word(bytes + 24, header.stack_words);
  put_word(bytes + 26, header.heap_bytes);
  put_word(bytes + 28, header.heap_handles);
}

void open_image(CompileContext& cx) {
  // The header is written last, into the space kept here.
  cx.image.bytes.assign(IMAGE_HEADER_SIZE, '\0');
}

void write_function(CompileContext& cx, const char* name) {
  int size = code_offset(cx.code);
  // Needed beside the check in place_strings, which tests nothing when the function brings no new
  // texts.
  if (cx.image.offset + size >= IMAGE_CODE_LIMIT) fatal_error("insufficient code space");
  // Patches string addresses into cx.code, so it has to run before the buffer is listed and
  // copied.
  std::vector<StringLiteral*> placed = place_strings(cx, size);
  if (cx.listing) {
    cx.listing_text += std::string(name) + ":\n";
    list_code(cx.listing_text, cx.image.offset, cx.code.bytes, size);
  }
  append(cx.image, cx.code.bytes, static_cast<size_t>(size));
  cx.image.offset += size;
  write_strings(cx, placed);
  clear_code(cx.code);
}

void align_function_start(CompileContext& cx) {
  if (cx.image.offset % 2 == 0) return;
  append(cx.image, "", 1);
  cx.image.offset++;
}

void finish_image(CompileContext& cx) {
  emit_byte(cx.code, OP_HALT);
  int entry = cx.image.offset;
  // Has to precede write_function, which empties the buffer this range is measured from.
  map_main_code(cx, entry, entry + code_offset(cx.code));
  write_function(cx, "main");

  // Filled in place, because the options have already stored the target and heap fields here.
  ImageHeader& header = cx.image.header;
  header.version = 1;
  header.code_offset = IMAGE_HEADER_SIZE;
  header.code_size = static_cast<uint16_t>(cx.image.offset);
  header.entry = static_cast<uint16_t>(entry);
  // Rounds an odd code size up: 0x0101 becomes 0x0102, and the header's 30 bytes make it 0x0120.
  // The padding byte written below must agree with this; neither size field counts it.
  header.data_offset = static_cast<uint16_t>(((header.code_size + 1) & ~1) + IMAGE_HEADER_SIZE);
  header.variable_words = cx.image.data_words;
  header.stack_words = IMAGE_STACK_WORDS;

  // The padding byte before the data exists only when data follows.
  std::vector<uint8_t> records = data_records(cx.image);
  // The data size travels in 16 bits; a larger section would be cut short.
  if (records.size() > 0xFFFF) fatal_error("insufficient data space");
  header.data_size = static_cast<uint16_t>(records.size());
  if (!records.empty()) {
    if (header.code_size % 2) append(cx.image, "", 1);
    append(cx.image, records.data(), records.size());
  }

  uint8_t bytes[IMAGE_HEADER_SIZE];
  encode_header(header, bytes);
  cx.image.bytes.replace(0, sizeof bytes, reinterpret_cast<const char*>(bytes), sizeof bytes);

  if (cx.listing) dump_symbols(cx.listing_text, cx.scopes.globals, true);
  cx.size_report = size_report(header);
}
