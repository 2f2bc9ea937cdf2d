// Serial port, the part both platforms share.
#include "serial.h"

// Repeats write_some on the unsent remainder until none is left.
bool SerialPort::write_all(const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  size_t left = count;
  while (left > 0) {
    long written = write_some(next, left);
    // A zero count followed by a successful wait advances nothing, so the same bytes are retried.
    if (written < 0 || (written == 0 && !wait_writable())) return false;
    next += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}
