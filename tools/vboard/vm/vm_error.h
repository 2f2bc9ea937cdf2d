// A run-time error of the running program: raised anywhere inside the machine
// and caught in one place, which adds the code address of the failing instruction.
#pragma once

#include <stdexcept>
#include <string>

class VmError : public std::runtime_error {
 public:
  explicit VmError(const std::string& reason) : std::runtime_error(reason) {}
};
