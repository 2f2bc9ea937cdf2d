// The virtual board's boot loaders for the page's tests: a board that takes
// bytes from a Web Serial double and says what it answers, with the faults
// vboard's --fault names, and the program it was given.
#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "flash.h"

namespace {

struct DoubleBoard {
  BoardModel model;
  Fault fault;
  Flash flash;
  std::unique_ptr<BootLoader> loader;
  std::string answer;        // what the last bytes were answered
  std::vector<uint8_t> program;

  DoubleBoard(const BoardModel& board_model, const Fault& board_fault)
      : model(board_model), fault(board_fault), flash(board_model.flash_bytes) {}
};

// What double_board_receive reports besides the answer.
enum : int { STARTS_PROGRAM = 1, HANGS_UP = 2 };

}  // namespace

extern "C" {

// A board with an AVR or PIC boot loader and the fault (vboard's names, ""
// for none); null for an unknown fault.
EMSCRIPTEN_KEEPALIVE DoubleBoard* double_board_new(int avr, const char* fault_name) {
  Fault fault;
  if (*fault_name && !parse_fault(fault_name, fault)) return nullptr;
  auto board = new DoubleBoard(avr ? avr_board() : pic_board(), fault);
  board->loader = make_boot_loader(board->model, board->flash, board->fault);
  return board;
}

EMSCRIPTEN_KEEPALIVE void double_board_delete(DoubleBoard* board) { delete board; }

// The reset line: the boot loader starts again, its pages counted afresh.
EMSCRIPTEN_KEEPALIVE void double_board_reset(DoubleBoard* board) {
  board->loader = make_boot_loader(board->model, board->flash, board->fault);
}

// Takes bytes from the line; double_board_answer then holds the reply.
EMSCRIPTEN_KEEPALIVE int double_board_receive(DoubleBoard* board, const uint8_t* bytes, int count) {
  board->answer.clear();
  int events = 0;
  for (int i = 0; i < count; i++) {
    LoaderStep step;
    board->loader->receive(bytes[i], step);
    board->answer += step.answer;
    if (step.start_program) events |= STARTS_PROGRAM;
    if (step.hang_up) return events | HANGS_UP;
  }
  return events;
}

EMSCRIPTEN_KEEPALIVE const char* double_board_answer(DoubleBoard* board) { return board->answer.data(); }
EMSCRIPTEN_KEEPALIVE int double_board_answer_size(DoubleBoard* board) {
  return static_cast<int>(board->answer.size());
}

// The program area of the flash, image bytes from the program base on.
EMSCRIPTEN_KEEPALIVE const uint8_t* double_board_program(DoubleBoard* board) {
  board->program = program_in_flash(board->model, board->flash);
  return board->program.data();
}
EMSCRIPTEN_KEEPALIVE int double_board_program_size(DoubleBoard* board) {
  return static_cast<int>(board->program.size());
}
}
