// The virtual board on Windows: vboard serves a pseudo-terminal, which
// Windows does not have, so there is none to start; choosing it says why.
#include "virtual_board.h"

#include <utility>

VirtualBoard::VirtualBoard(DisplayOutput on_display) : m_onDisplay(std::move(on_display)) {}

VirtualBoard::~VirtualBoard() = default;

bool VirtualBoard::Start(int, std::string& error) {
  error = "the virtual board (vboard) runs on Linux only";
  return false;
}

void VirtualBoard::Stop() {}

bool VirtualBoard::Running() { return false; }
