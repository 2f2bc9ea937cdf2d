// Download progress on standard error, for a user watching a terminal: one
// line for each port, rewritten in place, counting the pages or blocks its
// board has taken. Logs and pipes get no counting: with several ports they
// get one plain line as each port finishes, with one port nothing, so the
// program's own output stays as it is.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "download.h"

class DownloadProgressView {
 public:
  // Starts the clock; `unit` names what is counted ("pages", "blocks").
  DownloadProgressView(const std::vector<std::string>& ports, const char* unit);
  // Ends the progress lines, if they were shown.
  ~DownloadProgressView();
  DownloadProgressView(const DownloadProgressView&) = delete;
  DownloadProgressView& operator=(const DownloadProgressView&) = delete;

  // Port `port` (its index) has sent `sent` of `total`; from any thread.
  void update(size_t port, int sent, int total);
  // Port `port` is done with this result; from any thread.
  void finish(size_t port, const DownloadResult& result);
  double seconds() const;

 private:
  std::string line_of(size_t port) const;
  void redraw(size_t port);

  std::vector<std::string> ports_;
  std::vector<std::string> states_;  // each port's text after its name
  const char* unit_;
  std::chrono::steady_clock::time_point started_;
  bool on_terminal_;
  bool lines_shown_ = false;
  std::mutex mutex_;
};
