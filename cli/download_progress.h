// Download progress on standard error, for a user watching a terminal: one
// line, rewritten in place, counting the pages or blocks the board has taken.
// Logs and pipes get none of it, so the program's own output stays as it is.
#pragma once

#include <chrono>

#include "download.h"

class DownloadProgressLine {
 public:
  // Starts the clock; unit names what is counted ("pages", "blocks").
  explicit DownloadProgressLine(const char* unit);
  // Ends the line, if one was shown.
  ~DownloadProgressLine();
  DownloadProgressLine(const DownloadProgressLine&) = delete;
  DownloadProgressLine& operator=(const DownloadProgressLine&) = delete;

  // What the download reports to: the line when standard error is a
  // terminal, nothing otherwise. It refers to this object.
  DownloadProgress reporter();

 private:
  void show(int sent, int total);

  std::chrono::steady_clock::time_point started_;
  const char* unit_;
  bool shown_ = false;
};
