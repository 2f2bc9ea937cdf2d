// Flash download: the flash-writing STK500 subset spoken by the AVR boot
// loaders, and the fixed-size block packets of the PIC boot loaders.
#include "download.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "message.h"
#include "serial.h"

namespace {

const unsigned AVR_PAGE_SIZE = 128;
const unsigned PIC_BLOCK_SIZE = 1024;
const unsigned PIC_PACKET_SIZE = 4 + PIC_BLOCK_SIZE / 2 * 3;

const uint8_t STK_ENTER_PROGMODE = 0x50;
const uint8_t STK_LEAVE_PROGMODE = 0x51;
const uint8_t STK_LOAD_ADDRESS = 0x55;
const uint8_t STK_PROG_PAGE = 0x64;
const uint8_t STK_MEMORY_FLASH = 0x46;
const uint8_t STK_EOP = 0x20;
const uint8_t STK_INSYNC = 0x14;
const uint8_t STK_OK = 0x10;

const uint8_t PIC_WRITE_BLOCK = 0x03;
const uint8_t PIC_BLOCK_WRITTEN = 0x01;
const uint8_t PIC_END_OF_TRANSFER = 0x00;

std::string failure_reason;
DownloadProgress progress = nullptr;
// How avr_expect_ack saw the answer, so the failure reason can say it.
std::string answer_seen;

long long file_size(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

int pieces(long long size, unsigned piece_size) {
  return static_cast<int>((size + piece_size - 1) / piece_size);
}

std::string numbered(const char* what, int number, int total) {
  return std::string(what) + " " + std::to_string(number) + " of " + std::to_string(total);
}

void report_progress(int sent, int total) {
  if (progress) progress(sent, total < sent ? sent : total);
}

// Opens the image after the port, as the protocols do; on failure the port is closed again.
FILE* open_image(const char* image_path) {
  FILE* image = std::fopen(image_path, "rb");
  if (!image) {
    failure_reason = std::string("can't open image file ") + image_path + ": " + std::strerror(errno);
    serial_close();
  }
  return image;
}

// Fills the buffer from the image; short only at the end of the file.
bool read_piece(FILE* image, uint8_t* buffer, size_t size, size_t& filled, const char* image_path) {
  filled = std::fread(buffer, 1, size, image);
  if (!std::ferror(image)) return true;
  failure_reason = std::string("can't read image file ") + image_path;
  return false;
}

bool avr_command_answered(const std::string& step) {
  if (avr_expect_ack()) return true;
  failure_reason = answer_seen + " from the board at " + step;
  return false;
}

// One page is three writes (header, data, end byte) after its load address.
bool avr_write_page(const uint8_t* page, unsigned byte_address, int number, int total) {
  unsigned word_address = (byte_address % 65536) / 2;
  const uint8_t load[4] = {STK_LOAD_ADDRESS, static_cast<uint8_t>(word_address & 0xFF),
                           static_cast<uint8_t>(word_address >> 8), STK_EOP};
  serial_write(load, sizeof load);
  if (!avr_command_answered(numbered("load address of page", number, total))) return false;
  const uint8_t header[4] = {STK_PROG_PAGE, AVR_PAGE_SIZE >> 8, AVR_PAGE_SIZE & 0xFF, STK_MEMORY_FLASH};
  serial_write(header, sizeof header);
  serial_write(page, AVR_PAGE_SIZE);
  serial_write(&STK_EOP, 1);
  if (!avr_command_answered(numbered("program page", number, total))) return false;
  report_progress(number, total);
  return true;
}

// Sends every page of the image; the last one is padded with zero bytes.
bool avr_write_pages(FILE* image, const char* image_path, unsigned base_address, int total) {
  uint8_t page[AVR_PAGE_SIZE];
  unsigned address = base_address;
  for (int number = 1;; number++) {
    size_t filled;
    if (!read_piece(image, page, sizeof page, filled, image_path)) return false;
    if (filled == 0) return true;
    std::memset(page + filled, 0, sizeof page - filled);
    if (!avr_write_page(page, address, number, total)) return false;
    if (filled < sizeof page) return true;
    address += AVR_PAGE_SIZE;
  }
}

// Each pair of image bytes becomes one three-byte group, the third byte zero.
void pic_build_packet(const uint8_t* block, unsigned address, uint8_t* packet) {
  packet[0] = PIC_WRITE_BLOCK;
  packet[1] = address & 0xFF;
  packet[2] = (address >> 8) & 0xFF;
  packet[3] = (address >> 16) & 0xFF;
  for (unsigned k = 0; k < PIC_BLOCK_SIZE / 2; k++) {
    packet[4 + 3 * k] = block[2 * k];
    packet[5 + 3 * k] = block[2 * k + 1];
    packet[6 + 3 * k] = 0;
  }
}

bool pic_send_block(const uint8_t* block, unsigned address, int number, int total) {
  uint8_t packet[PIC_PACKET_SIZE];
  pic_build_packet(block, address, packet);
  serial_write(packet, sizeof packet);
  int answer = serial_read_byte(1);
  if (answer == PIC_BLOCK_WRITTEN) {
    report_progress(number, total);
    return true;
  }
  char seen[32];
  std::snprintf(seen, sizeof seen, "wrong answer 0x%02X", answer);
  failure_reason = (answer < 0 ? std::string("no answer") : std::string(seen)) + " from the board at " +
                   numbered("block", number, total);
  return false;
}

bool pic_send_blocks(FILE* image, const char* image_path, unsigned base_address, int total) {
  uint8_t block[PIC_BLOCK_SIZE];
  unsigned address = base_address;
  for (int number = 1;; number++) {
    size_t filled;
    if (!read_piece(image, block, sizeof block, filled, image_path)) return false;
    if (filled == 0) return true;
    std::memset(block + filled, 0, sizeof block - filled);
    if (!pic_send_block(block, address, number, total)) return false;
    if (filled < sizeof block) return true;
    address += PIC_BLOCK_SIZE;
  }
}

}  // namespace

const std::string& download_failure_reason() { return failure_reason; }

void download_set_progress(DownloadProgress callback) { progress = callback; }

int avr_expect_ack() {
  int first = serial_read_byte(1);
  int second = first == STK_INSYNC ? serial_read_byte(1) : -1;
  if (first == STK_INSYNC && second == STK_OK) return 1;
  char seen[48];
  if (first < 0) std::snprintf(seen, sizeof seen, "no answer");
  else if (first != STK_INSYNC) std::snprintf(seen, sizeof seen, "wrong answer 0x%02X", first);
  else if (second < 0) std::snprintf(seen, sizeof seen, "incomplete answer 0x14");
  else std::snprintf(seen, sizeof seen, "wrong answer 0x14 0x%02X", second);
  answer_seen = seen;
  message_printf(" -- failed\n");
  return 0;
}

int download_avr(const char* port_name, const char* image_path, unsigned base_address) {
  failure_reason.clear();
  // Word addresses carry 16 bits: an image must end below byte address 0x10000,
  // or its later pages would wrap round onto the first ones.
  long long size = file_size(image_path);
  long long room = base_address < 0x10000 ? 0x10000 - base_address : 0;
  if (size > room) {
    message_printf("%s is %lld bytes, too large for an AVR board (at most %lld bytes)\n", image_path,
                   size, room);
    failure_reason = "image of " + std::to_string(size) + " bytes is too large for an AVR board (at most " +
                     std::to_string(room) + " bytes)";
    return 0;
  }
  if (!serial_open(port_name, 57600)) {
    failure_reason = serial_last_error();
    return 0;
  }
  FILE* image = open_image(image_path);
  if (!image) return 0;
  serial_reset_pulse();
  const uint8_t enter[2] = {STK_ENTER_PROGMODE, STK_EOP};
  serial_write(enter, sizeof enter);
  bool written = avr_command_answered("enter programming mode") &&
                 avr_write_pages(image, image_path, base_address, pieces(size, AVR_PAGE_SIZE));
  std::fclose(image);
  if (!written) {
    serial_close();
    return 0;
  }
  const uint8_t leave[2] = {STK_LEAVE_PROGMODE, STK_EOP};
  serial_write(leave, sizeof leave);
  bool left = avr_command_answered("leave programming mode");
  serial_close();
  return left ? 1 : 0;
}

int download_pic(const char* port_name, const char* image_path, unsigned base_address) {
  failure_reason.clear();
  if (!serial_open(port_name, 115200)) {
    failure_reason = serial_last_error();
    return 0;
  }
  FILE* image = open_image(image_path);
  if (!image) return 0;
  serial_reset_pulse();
  bool written = pic_send_blocks(image, image_path, base_address,
                                 pieces(file_size(image_path), PIC_BLOCK_SIZE));
  std::fclose(image);
  if (!written) {
    serial_close();
    return 0;
  }
  serial_write(&PIC_END_OF_TRANSFER, 1);
  serial_close();
  return 1;
}

int download_image(const char* port_name, int board, const char* image_path) {
  switch (board) {
    case BOARD_ZORVANDEL_AVR:
    case BOARD_KVX_AVR:
      return download_avr(port_name, image_path, 0x6000);
    case BOARD_ZORVANDEL_PIC:
    case BOARD_KVX_PIC:
      return download_pic(port_name, image_path, 0x8000);
    default:
      failure_reason = "unknown board type " + std::to_string(board);
      return 0;
  }
}
