/*
 * Writes a timestamped text record of events and bytes to a file descriptor. Nothing is recorded
 * until open succeeds: event and bytes both return early while file_ is negative. A failed write
 * closes the file and puts file_ back to -1, so the trace ends there and the caller isn't told.
 */
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

Trace::~Trace() {
  if (file_ >= 0) close(file_);
}

bool Trace::open(const std::string& path, std::string& error) {
  file_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file_ < 0) error = "can't create trace file " + path + ": " + std::strerror(errno);
  return file_ >= 0;
}

// Each line goes out in one write, so a test reading the file while the board
// runs never sees half a line.
void Trace::write_line(const std::string& text) {
  char stamp[32];
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::snprintf(stamp, sizeof stamp, "%.6f ", seconds);
  std::string line = stamp + text + "\n";
  if (write(file_, line.data(), line.size()) < 0) {
    close(file_);
    file_ = -1;
  }
}

void Trace::event(const char* name) {
  if (file_ >= 0) write_line(name);
}

void Trace::bytes(const char* direction, const unsigned char* data, size_t count) {
  if (file_ < 0 || count == 0) return;
  std::string text = direction;
  // Holds a space, two digits and the terminating zero; bytes 14 10 sent "out" give "out 14 10".
  char hex[4];
  for (size_t i = 0; i < count; i++) {
    std::snprintf(hex, sizeof hex, " %02x", data[i]);
    text += hex;
  }
  write_line(text);
}
