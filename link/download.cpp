// Flash download: the flash-writing STK500 subset spoken by the AVR boot
// loaders, and the fixed-size block packets of the PIC boot loaders, both on
// the image's bytes in memory and over any byte line. Nothing here knows a
// file, a port name or a platform, so the web page runs this same code.
#include "download.h"

#include <cstdint>
#include <cstdio>

namespace {

const unsigned AVR_PAGE_SIZE = 128;
const unsigned PIC_BLOCK_SIZE = 1024;
const unsigned PIC_PACKET_SIZE = 4 + PIC_BLOCK_SIZE / 2 * 3;
// Where the boot loaders put the program.
const unsigned AVR_PROGRAM_BASE = 0x6000;
const unsigned PIC_PROGRAM_BASE = 0x8000;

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

int pieces(size_t size, unsigned piece_size) { return static_cast<int>((size + piece_size - 1) / piece_size); }

// One download's line and its result so far: each step records where it is,
// so that a failure needs only its kind.
struct Exchange {
  ByteLine& line;
  DownloadResult result;
  DownloadProgress progress;  // may be empty

  void took(int sent, int total) {
    if (progress) progress(sent, total);
  }

  void at(DownloadPhase phase, int number = 0, int total = 0) {
    result.phase = phase;
    result.number = number;
    result.total = total;
  }
  bool fail(DownloadStatus status, const std::string& reason = "") {
    result.status = status;
    result.reason = reason;
    return false;
  }
  bool send(const void* bytes, size_t count) {
    return line.write_all(bytes, count) || fail(DOWNLOAD_LINE_FAILED, line.error());
  }
  // One answer byte within a second; -1 after a failure, recorded.
  int answer_byte() {
    uint8_t byte;
    long got = line.read(&byte, 1, 1000);
    if (got == 1) return byte;
    if (got < 0) fail(DOWNLOAD_LINE_FAILED, line.error());
    else if (result.answer.empty()) fail(DOWNLOAD_NO_ANSWER);
    else fail(DOWNLOAD_WRONG_ANSWER);
    return -1;
  }
};

// The two answer bytes 0x14 0x10; the second is not read when the first is wrong.
bool avr_expect_ack(Exchange& exchange) {
  int first = exchange.answer_byte();
  if (first < 0) return false;
  exchange.result.answer = static_cast<char>(first);
  if (first != STK_INSYNC) return exchange.fail(DOWNLOAD_WRONG_ANSWER);
  int second = exchange.answer_byte();
  if (second < 0) return false;
  exchange.result.answer += static_cast<char>(second);
  if (second != STK_OK) return exchange.fail(DOWNLOAD_WRONG_ANSWER);
  exchange.result.answer.clear();
  return true;
}

bool avr_command(Exchange& exchange, const uint8_t* command, size_t count) {
  return exchange.send(command, count) && avr_expect_ack(exchange);
}

// One page is three writes (header, data, end byte) after its load address.
bool avr_write_page(Exchange& exchange, const uint8_t* page, unsigned byte_address, int number, int total) {
  unsigned word_address = (byte_address % 65536) / 2;
  const uint8_t load[4] = {STK_LOAD_ADDRESS, static_cast<uint8_t>(word_address & 0xFF),
                           static_cast<uint8_t>(word_address >> 8), STK_EOP};
  exchange.at(PHASE_LOAD_ADDRESS, number, total);
  if (!avr_command(exchange, load, sizeof load)) return false;
  const uint8_t header[4] = {STK_PROG_PAGE, AVR_PAGE_SIZE >> 8, AVR_PAGE_SIZE & 0xFF, STK_MEMORY_FLASH};
  exchange.at(PHASE_PROGRAM_PAGE, number, total);
  if (!exchange.send(header, sizeof header) || !exchange.send(page, AVR_PAGE_SIZE) ||
      !avr_command(exchange, &STK_EOP, 1))
    return false;
  exchange.took(number, total);
  return true;
}

// Sends every page of the image; the last one is padded with zero bytes.
bool avr_write_pages(Exchange& exchange, const std::string& image, unsigned base_address) {
  int total = pieces(image.size(), AVR_PAGE_SIZE);
  for (int number = 1; number <= total; number++) {
    size_t offset = static_cast<size_t>(number - 1) * AVR_PAGE_SIZE;
    uint8_t page[AVR_PAGE_SIZE] = {};
    image.copy(reinterpret_cast<char*>(page), AVR_PAGE_SIZE, offset);
    if (!avr_write_page(exchange, page, base_address + static_cast<unsigned>(offset), number, total)) return false;
  }
  return true;
}

void download_avr(Exchange& exchange, const std::string& image, unsigned base_address) {
  exchange.line.reset_pulse();
  const uint8_t enter[2] = {STK_ENTER_PROGMODE, STK_EOP};
  exchange.at(PHASE_ENTER);
  if (!avr_command(exchange, enter, sizeof enter) || !avr_write_pages(exchange, image, base_address)) return;
  const uint8_t leave[2] = {STK_LEAVE_PROGMODE, STK_EOP};
  exchange.at(PHASE_LEAVE);
  avr_command(exchange, leave, sizeof leave);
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

bool pic_send_block(Exchange& exchange, const uint8_t* block, unsigned address, int number, int total) {
  uint8_t packet[PIC_PACKET_SIZE];
  pic_build_packet(block, address, packet);
  exchange.at(PHASE_BLOCK, number, total);
  if (!exchange.send(packet, sizeof packet)) return false;
  int answer = exchange.answer_byte();
  if (answer < 0) return false;
  if (answer != PIC_BLOCK_WRITTEN) {
    exchange.result.answer = static_cast<char>(answer);
    return exchange.fail(DOWNLOAD_WRONG_ANSWER);
  }
  exchange.took(number, total);
  return true;
}

void download_pic(Exchange& exchange, const std::string& image, unsigned base_address) {
  exchange.line.reset_pulse();
  int total = pieces(image.size(), PIC_BLOCK_SIZE);
  for (int number = 1; number <= total; number++) {
    size_t offset = static_cast<size_t>(number - 1) * PIC_BLOCK_SIZE;
    uint8_t block[PIC_BLOCK_SIZE] = {};
    image.copy(reinterpret_cast<char*>(block), PIC_BLOCK_SIZE, offset);
    if (!pic_send_block(exchange, block, base_address + static_cast<unsigned>(offset), number, total)) return;
  }
  exchange.at(PHASE_END);
  exchange.send(&PIC_END_OF_TRANSFER, 1);
}

std::string hex_bytes(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s0x%02X", text.empty() ? "" : " ", static_cast<unsigned char>(byte));
    text += hex;
  }
  return text;
}

std::string numbered(const char* what, const DownloadResult& result) {
  return std::string(what) + " " + std::to_string(result.number) + " of " + std::to_string(result.total);
}

std::string step_name(const DownloadResult& result) {
  switch (result.phase) {
    case PHASE_ENTER: return "enter programming mode";
    case PHASE_LOAD_ADDRESS: return numbered("load address of page", result);
    case PHASE_PROGRAM_PAGE: return numbered("program page", result);
    case PHASE_LEAVE: return "leave programming mode";
    case PHASE_BLOCK: return numbered("block", result);
    case PHASE_END: return "end of transfer";
    case PHASE_NONE: break;
  }
  return "start";
}

}  // namespace

bool is_avr_board(BoardType board) { return board == BOARD_ZORVANDEL_AVR || board == BOARD_KVX_AVR; }
bool is_pic_board(BoardType board) { return board == BOARD_ZORVANDEL_PIC || board == BOARD_KVX_PIC; }

int download_baud(BoardType board) { return is_avr_board(board) ? 57600 : is_pic_board(board) ? 115200 : 0; }

std::string download_refusal(BoardType board, size_t image_size) {
  if (!is_avr_board(board) && !is_pic_board(board)) return "unknown board type " + std::to_string(board);
  if (is_pic_board(board)) return "";
  // Word addresses carry 16 bits: an image must end below byte address 0x10000,
  // or its later pages would wrap round onto the first ones.
  const size_t room = 0x10000 - AVR_PROGRAM_BASE;
  if (image_size <= room) return "";
  return "image of " + std::to_string(image_size) + " bytes is too large for an AVR board (at most " +
         std::to_string(room) + " bytes)";
}

DownloadResult download_over_line(ByteLine& line, BoardType board, const std::string& image,
                                  const std::string& port_label, const DownloadProgress& progress) {
  Exchange exchange{line, DownloadResult(), progress};
  exchange.result.port_label = port_label;
  exchange.result.avr = is_avr_board(board);
  const std::string refusal = download_refusal(board, image.size());
  if (!refusal.empty())
    exchange.fail(DOWNLOAD_REFUSED, refusal);
  else if (exchange.result.avr)
    download_avr(exchange, image, AVR_PROGRAM_BASE);
  else
    download_pic(exchange, image, PIC_PROGRAM_BASE);
  return exchange.result;
}

std::string download_failure_text(const DownloadResult& result) {
  std::string at_step = " from the board on " + result.port_label + " at " + step_name(result);
  switch (result.status) {
    case DOWNLOAD_DONE: return "";
    case DOWNLOAD_NO_ANSWER: return "no answer" + at_step;
    case DOWNLOAD_WRONG_ANSWER:
      // The in-sync byte alone: the board stopped in the middle of its answer.
      if (result.answer == "\x14") return "incomplete answer 0x14" + at_step;
      return "wrong answer " + hex_bytes(result.answer) + at_step;
    case DOWNLOAD_LINE_FAILED:
      return result.reason + " on " + result.port_label + " at " + step_name(result);
    default: return result.reason;
  }
}
