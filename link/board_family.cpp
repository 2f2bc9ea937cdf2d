/*
 * Maps board types, board codes and image headers to one family value, then compares the image's
 * with the board's to word a warning. Whatever cannot be told becomes UNKNOWN, which silences the
 * warning instead of raising a false one.
 */
#include "board_family.h"

#include <cstdio>

#include "download.h"

namespace {

// The header's target byte: 1 for KVX, 2 for Zorvandel, 0 for none.
constexpr size_t TARGET_OFFSET = 10;
constexpr size_t HEADER_SIZE = 30;

// Anything but KVX reads as Zorvandel, so UNKNOWN must be ruled out before the call.
const char* family_name(BoardFamily family) { return family == BoardFamily::KVX ? "KVX" : "Zorvandel"; }

}  // namespace

BoardFamily family_of_board(int board) {
  switch (board) {
    case BOARD_ZORVANDEL_AVR:
    case BOARD_ZORVANDEL_PIC: return BoardFamily::ZORVANDEL;
    case BOARD_KVX_AVR:
    case BOARD_KVX_PIC: return BoardFamily::KVX;
    default: return BoardFamily::UNKNOWN;
  }
}

BoardFamily family_of_board_code(const std::string& code) {
  if (code == "za" || code == "zp") return BoardFamily::ZORVANDEL;
  if (code == "ka" || code == "kp") return BoardFamily::KVX;
  return BoardFamily::UNKNOWN;
}

BoardFamily family_of_image(const std::vector<uint8_t>& image) {
  // A whole header is required, not just the 11 bytes reaching the target.
  if (image.size() < HEADER_SIZE) return BoardFamily::UNKNOWN;
  switch (image[TARGET_OFFSET]) {
    case 1: return BoardFamily::KVX;
    case 2: return BoardFamily::ZORVANDEL;
    default: return BoardFamily::UNKNOWN;
  }
}

std::string family_warning(BoardFamily image, BoardFamily board) {
  if (image == BoardFamily::UNKNOWN || board == BoardFamily::UNKNOWN || image == board) return "";
  return std::string("built for ") + family_name(image) + " boards; this is a " + family_name(board) +
         " board: only the routines both families share will work";
}

std::string family_warning_for_file(const std::string& image_path, int board) {
  FILE* file = std::fopen(image_path.c_str(), "rb");
  if (!file) return "";
  std::vector<uint8_t> header(HEADER_SIZE);
  // Shrinks to the bytes read, so a 12-byte file fails the size check instead of passing with zero
  // padding.
  header.resize(std::fread(header.data(), 1, HEADER_SIZE, file));
  std::fclose(file);
  return family_warning(family_of_image(header), family_of_board(board));
}
