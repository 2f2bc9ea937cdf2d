// The board's flash memory: erased bytes read 0xFF, and with a file behind it
// every write is kept there too, so the program survives a restart of vboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Flash {
 public:
  explicit Flash(size_t size) : memory_(size, 0xFF) {}
  ~Flash();
  Flash(const Flash&) = delete;
  Flash& operator=(const Flash&) = delete;

  // Loads the file, or creates it erased when it does not exist. False, with
  // the reason, when it cannot be used (for example a flash of another size).
  bool attach(const std::string& path, std::string& error);
  size_t size() const { return memory_.size(); }
  const std::vector<uint8_t>& bytes() const { return memory_; }
  // False when the bytes do not all lie inside the flash (nothing is written)
  // or the flash file did not take them.
  bool write(size_t address, const uint8_t* bytes, size_t count);

 private:
  std::vector<uint8_t> memory_;
  int file_ = -1;
};
