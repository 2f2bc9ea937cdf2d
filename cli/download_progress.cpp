#include "download_progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "download.h"

namespace {

using Clock = std::chrono::steady_clock;

// The download calls back through a plain function pointer, so what the
// report needs lives here for the length of one download.
Clock::time_point started;
const char* counted_unit = "";
bool line_shown = false;

void show_progress(int sent, int total) {
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::fprintf(stderr, "\r%d of %d %s sent, %.1f s", sent, total, counted_unit, seconds);
  std::fflush(stderr);
  line_shown = true;
}

}  // namespace

void progress_begin(const char* unit) {
  started = Clock::now();
  counted_unit = unit;
  line_shown = false;
  download_set_progress(isatty(STDERR_FILENO) ? show_progress : nullptr);
}

void progress_end() {
  download_set_progress(nullptr);
  if (line_shown) std::fputc('\n', stderr);
  line_shown = false;
}
