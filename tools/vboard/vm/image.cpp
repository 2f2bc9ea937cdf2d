/*
 * Checks a compiled program's bytes and unpacks them into a VmImage. load_image reads the header,
 * tests the sections and sizes against the file and the address space, then copies the code and
 * lets load_data_records fill in the variables. The first failed check ends the load through
 * refuse, which sets the error text. Fields are stored as they are read, so after a false return
 * the image may be partly filled and must not be run.
 */
#include "image.h"

#include <cstring>

namespace {

const size_t HEADER_SIZE = 30;
const char MAGIC[8] = {'Q', 'K', 'B', 'A', 'S', 'I', 'C', 0};

// Low byte first: e8 03 reads as 1000. The caller makes sure both bytes exist.
uint16_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

bool refuse(std::string& error, const std::string& reason) {
  error = "bad image: " + reason;
  return false;
}

// The data section is a list of runs (start, count, words); zeros between runs are not stored.
bool load_data_records(const std::vector<uint8_t>& bytes, size_t offset, size_t size, VmImage& image,
                       std::string& error) {
  // The words 5, 2, 7, 9 set variables 5 and 6 to 7 and 9. offset never passes end, because each
  // length is checked before it is added, so end - offset can't wrap.
  const size_t end = offset + size;
  while (offset < end) {
    if (end - offset < 4) return refuse(error, "a data record is cut short");
    const size_t start = word_at(bytes, offset);
    const size_t count = word_at(bytes, offset + 2);
    offset += 4;
    if (end - offset < 2 * count) return refuse(error, "a data record is cut short");
    if (start + count > image.variables.size())
      return refuse(error, "a data record lies outside the variable area");
    for (size_t i = 0; i < count; i++) image.variables[start + i] = word_at(bytes, offset + 2 * i);
    offset += 2 * count;
  }
  return true;
}

}  // namespace

bool load_image(const std::vector<uint8_t>& bytes, VmImage& image, std::string& error) {
  if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
    return refuse(error, "not a compiled program (no QKBASIC header)");
  const uint16_t version = word_at(bytes, 8);
  if (version != 1) return refuse(error, "version " + std::to_string(version) + " is not known");
  image.target = bytes[10];
  if (image.target > TARGET_ZORVANDEL)
    return refuse(error, "unknown runtime " + std::to_string(image.target));

  const size_t code_offset = word_at(bytes, 12);
  const size_t code_size = word_at(bytes, 14);
  image.entry = word_at(bytes, 16);
  const size_t data_offset = word_at(bytes, 18);
  const size_t data_size = word_at(bytes, 20);
  const size_t variable_words = word_at(bytes, 22);
  image.stack_words = word_at(bytes, 24);
  image.heap_bytes = word_at(bytes, 26);
  image.heap_handles = word_at(bytes, 28);

  // Both terms are 16-bit values held in size_t, so the sum can't wrap.
  if (code_offset < HEADER_SIZE || code_offset + code_size > bytes.size())
    return refuse(error, "the code section runs past the end of the file");
  // Also refuses an empty code section, as no entry is below 0.
  if (image.entry >= code_size) return refuse(error, "the entry lies outside the code");
  // Data may not overlap the code; with data_size 0 its offset is ignored.
  if (data_size > 0 && (data_offset < code_offset + code_size || data_offset + data_size > bytes.size()))
    return refuse(error, "the data section runs past the end of the file");
  // Variables and stack share one 16-bit address space (a local array's base is an address).
  if (variable_words > 32768) return refuse(error, "the variable area is larger than 32768 words");
  if (image.stack_words == 0 || variable_words + image.stack_words > 65536)
    return refuse(error, "the stack size does not fit");
  // The heap with its handle table and 24 bytes of bookkeeping lies in the
  // board's 16-bit memory; no heap means no handles either.
  if (image.heap_bytes == 0 && image.heap_handles != 0)
    return refuse(error, "heap handles without heap bytes");
  // With 60000 heap bytes, 2756 handles fill the 65536 bytes exactly and 2757 are refused.
  if (image.heap_bytes != 0 && image.heap_bytes + 2 * image.heap_handles + 24 > 0x10000)
    return refuse(error, "the heap does not fit in 64 KiB");

  image.code.assign(bytes.begin() + code_offset, bytes.begin() + code_offset + code_size);
  // Sized and zeroed before the records load: they are checked against this size and leave out
  // zeros.
  image.variables.assign(variable_words, 0);
  return load_data_records(bytes, data_offset, data_size, image, error);
}
