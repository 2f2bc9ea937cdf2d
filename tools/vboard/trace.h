// The wire record of `vboard --trace FILE`: one line per event, so tests can
// assert every byte that crossed the line, in order and with its direction.
//
//   <seconds since start> open            a program opened the port (a reset)
//   <seconds> in 50 20                    bytes the board received, in hex
//   <seconds> out 14 10                   bytes the board sent
//   <seconds> close                       the last program closed the port
//   <seconds> run                         the program in flash started
//   <seconds> hang-up                     the board hung up the line (a fault)
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class Trace {
 public:
  Trace() : started_(std::chrono::steady_clock::now()) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool open(const std::string& path, std::string& error);
  void event(const char* name);
  void bytes(const char* direction, const unsigned char* data, size_t count);

 private:
  void write_line(const std::string& text);
  std::chrono::steady_clock::time_point started_;
  int file_ = -1;
};
