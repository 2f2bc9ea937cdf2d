// Runs the console terminal on the port named on the command line, as
// `zorvbasic -t` does, so the tests can drive it through a pseudo-terminal.
#include <cstdio>

#include "terminal.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: link_terminal_probe PORT\n", stderr);
    return 2;
  }
  return run_console_terminal(argv[1]);
}
