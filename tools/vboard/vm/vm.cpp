#include "vm.h"

#include "image.h"
#include "machine.h"

int vm_run_image(const std::vector<uint8_t>& bytes, VmConsole& console, const VmOptions& options,
                 std::string& error) {
  VmImage image;
  if (!load_image(bytes, image, error)) return 1;
  Machine machine(image, console, options);
  const bool halted = machine.run(error);
  if (options.peripherals) options.peripherals->program_ended(machine.screen());
  // The picture is written after a run-time error too: it shows how far the program got.
  std::string screen_error;
  if (!options.screen_png.empty() && !machine.screen().write_png(options.screen_png, screen_error)) {
    if (halted) error = screen_error;
    return 1;
  }
  return halted ? 0 : 1;
}

unsigned random_seed_for(unsigned long number) {
  // One round of a 32-bit mix, so that nearby seeds start far apart.
  uint32_t state = static_cast<uint32_t>(number) + 0x9E3779B9u;
  state = (state ^ (state >> 16)) * 0x85EBCA6Bu;
  state = (state ^ (state >> 13)) * 0xC2B2AE35u;
  state ^= state >> 16;
  return state != 0 ? state : VmOptions::DEFAULT_RANDOM_SEED;
}
