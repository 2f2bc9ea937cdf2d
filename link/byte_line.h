// A byte line to a board: what the download protocols need of a serial port,
// so that the same exchange runs over the kit's own SerialPort and over any
// other line (a browser's port, for one) that implements these calls.
#pragma once

#include <cstddef>
#include <string>

class ByteLine {
 public:
  virtual ~ByteLine() = default;

  // Waits up to timeout_ms (0: never waits) for the first byte, then takes
  // whatever else has arrived, up to count. The number of bytes read; 0 when
  // none came in time; -1 when the line hung up or the read failed (error()).
  virtual long read(void* buffer, size_t count, int timeout_ms) = 0;
  // Writes every byte, waiting for room as long as it takes. False when the
  // line hung up or the write failed (error()).
  virtual bool write_all(const void* bytes, size_t count) = 0;
  // DTR high for 100 ms, then low for 100 ms: the board restarts into its
  // boot loader.
  virtual void reset_pulse() = 0;

  // Why the last failing call failed, in words fit for the user.
  virtual const std::string& error() const = 0;
};
