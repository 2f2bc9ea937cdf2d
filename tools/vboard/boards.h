// Several virtual boards at once (vboard --boards N), so that a download to
// many ports can be tried without hardware: each board is a process of its
// own on its own pseudo-terminal, and this one speaks for them all.
#pragma once

#include "board.h"

// Starts `count` boards of `settings`; board i (from 1) gets the settings'
// link, flash, trace and screen paths with "-i" added. Prints the boards'
// devices on standard output, one line each in board order, then passes on
// what their programs display until a signal ends vboard (or every board
// ended). Returns the exit status: 1 when a board could not start or ended
// with a failure.
int run_boards(const BoardSettings& settings, int count);
