// libFuzzer entry for the virtual board's image loader and machine: any
// bytes are either refused by the loader or run for a bounded number of
// instructions, ending in HALT or a run-time error, never a stray access.
#include <string>
#include <vector>

#include "image.h"
#include "machine.h"
#include "vm.h"

namespace {

// Input bytes come from the image's own tail, so a run that reads gets data.
class ReplayConsole : public VmConsole {
 public:
  explicit ReplayConsole(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  int read_byte() override { return next_ < bytes_.size() ? bytes_[next_++] : -1; }
  void write_byte(int, uint8_t) override {}

 private:
  const std::vector<uint8_t>& bytes_;
  size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  VmImage image;
  std::string error;
  if (!load_image(bytes, image, error)) return 0;
  ReplayConsole console(bytes);
  VmOptions options;
  options.instruction_limit = 100000;
  Machine machine(image, console, options);
  machine.run(error);
  return 0;
}
