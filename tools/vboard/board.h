// The virtual board on its pseudo-terminal: each open of the port is a reset
// into the boot loader, which waits one second for its protocol before the
// program in flash runs with the serial line as its console.
#pragma once

#include <string>

#include "boot_loader.h"
#include "vm.h"

struct BoardSettings {
  BoardModel model = avr_board();
  std::string board_name;  // -b: za, zp, ka or kp
  std::string link_path;   // --link: a symbolic link to the device
  std::string flash_path;  // --flash: flash kept across restarts
  std::string trace_path;  // --trace: every byte on the wire
  std::string screen_png;  // --screen: the display when the program ends
  unsigned random_seed = VmOptions::DEFAULT_RANDOM_SEED;  // --seed
  bool pace = false;       // --pace: take the time a real line and chip take
  bool window = false;     // --window: the display, gamepad and sound live
  Fault fault;             // --fault
};

// Prints the device path on standard output and serves the line until a
// signal ends vboard (or the hang-up fault strikes). Returns the exit status.
int run_board(const BoardSettings& settings);
