/*
 * Redraws one counter line on standard error at each report, with the seconds since construction,
 * until destruction ends it.
 */
#include "download_progress.h"

#include <unistd.h>

#include <cstdio>

DownloadProgressLine::DownloadProgressLine(const char* unit)
    : started_(std::chrono::steady_clock::now()), unit_(unit) {}

DownloadProgressLine::~DownloadProgressLine() {
  if (shown_) std::fputc('\n', stderr);
}

DownloadProgress DownloadProgressLine::reporter() {
  if (!isatty(STDERR_FILENO)) return nullptr;
  // The lambda captures this, so the object must outlive the callback.
  return [this](int sent, int total) { show(sent, total); };
}

void DownloadProgressLine::show(int sent, int total) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::fprintf(stderr, "\r%d of %d %s sent, %.1f s", sent, total, unit_, seconds);
  std::fflush(stderr);
  shown_ = true;
}
