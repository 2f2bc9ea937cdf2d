/*
 * Writes the answer to standard output, flushing so write errors count.
 */
#include <cstdio>

#include "command_answer.h"

int show_command_answer(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
