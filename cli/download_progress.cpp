#include "download_progress.h"

#include <unistd.h>

#include <cstdio>

DownloadProgressView::DownloadProgressView(const std::vector<std::string>& ports, const char* unit)
    : ports_(ports),
      states_(ports.size(), "waiting"),
      unit_(unit),
      started_(std::chrono::steady_clock::now()),
      on_terminal_(isatty(STDERR_FILENO)) {
  // With several ports each has its line from the start, so that every update
  // knows where its line is.
  if (!on_terminal_ || ports_.size() < 2) return;
  for (size_t port = 0; port < ports_.size(); port++) std::fprintf(stderr, "%s\n", line_of(port).c_str());
  std::fflush(stderr);
  lines_shown_ = true;
}

DownloadProgressView::~DownloadProgressView() {
  if (lines_shown_ && ports_.size() == 1) std::fputc('\n', stderr);
}

double DownloadProgressView::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

std::string DownloadProgressView::line_of(size_t port) const {
  // One port keeps the line a single download has always shown.
  if (ports_.size() == 1) return states_[port];
  return ports_[port] + ": " + states_[port];
}

// Moves up to the port's line, rewrites it and comes back below the last line.
void DownloadProgressView::redraw(size_t port) {
  if (ports_.size() == 1) {
    std::fprintf(stderr, "\r%s", line_of(port).c_str());
  } else {
    const size_t up = ports_.size() - port;
    std::fprintf(stderr, "\033[%zuA\r\033[K%s\033[%zuB\r", up, line_of(port).c_str(), up);
  }
  std::fflush(stderr);
  lines_shown_ = true;
}

void DownloadProgressView::update(size_t port, int sent, int total) {
  std::lock_guard<std::mutex> hold(mutex_);
  char text[96];
  std::snprintf(text, sizeof text, "%d of %d %s sent, %.1f s", sent, total, unit_, seconds());
  states_[port] = text;
  if (on_terminal_) redraw(port);
}

void DownloadProgressView::finish(size_t port, const DownloadResult& result) {
  if (ports_.size() < 2) return;
  std::lock_guard<std::mutex> hold(mutex_);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %.1f s", result.ok() ? "done" : "failed", seconds());
  states_[port] = text;
  if (on_terminal_) {
    redraw(port);
  } else {
    std::fprintf(stderr, "%s\n", line_of(port).c_str());
    std::fflush(stderr);
  }
}
