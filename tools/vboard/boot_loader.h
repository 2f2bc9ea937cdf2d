// The boot loaders of the virtual board: byte-driven state machines that take
// what the line delivers and say what to answer. The AVR one speaks the
// STK500 version 1 subset that downloads and uploaders use; the PIC one takes
// 1540-byte block packets and the end byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flash.h"

// A misbehaving board, chosen with --fault, so tests reach every failure path.
// Pages (AVR) and blocks (PIC) are counted from 1 after each reset.
struct Fault {
  enum Kind { NONE, NO_ANSWER, WRONG_ANSWER, HANG_UP };
  Kind kind = NONE;
  int page = 0;

  // no-answer[:N]: silent once N pages were written (from the start when N is 0).
  bool silent(int pages_written) const { return kind == NO_ANSWER && pages_written >= page; }
  // wrong-answer:N: page N is refused with a wrong answer and not written.
  bool refuses(int page_number) const { return kind == WRONG_ANSWER && page_number == page; }
  // hang-up[:N]: the line is hung up at the first command after N pages were written.
  bool hangs_up(int pages_written) const { return kind == HANG_UP && pages_written >= page; }
};

// Parses a --fault value; false when the name is unknown.
bool parse_fault(const std::string& text, Fault& fault);

// What the board does after a byte came in.
struct LoaderStep {
  std::string answer;            // bytes to send back
  bool command_taken = false;    // a whole command or packet arrived: the one-second wait starts again
  bool flash_written = false;    // a page or block went into flash (a real chip takes time for it)
  bool start_program = false;    // the host ended the download
  bool hang_up = false;          // the hang-up fault struck
};

class BootLoader {
 public:
  virtual ~BootLoader() = default;
  virtual void receive(uint8_t byte, LoaderStep& step) = 0;
  // A silent board is hung: it never leaves the boot loader by itself.
  virtual bool hung() const = 0;
};

// The two processor variants of the boards.
struct BoardModel {
  bool avr;
  size_t flash_bytes;        // size of the flash file
  unsigned program_base;     // where downloads put the image
  double flash_write_seconds;  // a real chip's time for one page (AVR) or block (PIC)
};

BoardModel avr_board();
BoardModel pic_board();

std::unique_ptr<BootLoader> make_boot_loader(const BoardModel& model, Flash& flash, const Fault& fault);
// The image bytes the program area of the flash holds, from the program base on.
std::vector<uint8_t> program_in_flash(const BoardModel& model, const Flash& flash);
// True when the program area was never written: its first bytes still read 0xFF.
bool flash_is_erased(const std::vector<uint8_t>& image);

// The two variants, behind the two functions above.
std::unique_ptr<BootLoader> make_avr_loader(Flash& flash, const Fault& fault);
std::unique_ptr<BootLoader> make_pic_loader(Flash& flash, const Fault& fault);
std::vector<uint8_t> pic_program_image(const Flash& flash, unsigned base);
