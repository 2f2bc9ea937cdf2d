/*
 * Reads the --fault option and hides the AVR/PIC choice from the board: the model's avr flag picks
 * both the loader that fills the flash and the way the program is read back out. The board asks
 * flash_is_erased about the image from program_in_flash before it starts anything.
 */
#include "boot_loader.h"

#include <algorithm>
#include <cstdlib>

bool parse_fault(const std::string& text, Fault& fault) {
  static const struct {
    const char* name;
    Fault::Kind kind;
    bool needs_page;
  } names[] = {{"no-answer", Fault::NO_ANSWER, false},
               {"wrong-answer", Fault::WRONG_ANSWER, true},
               {"hang-up", Fault::HANG_UP, false}};
  std::string name = text.substr(0, text.find(':'));
  std::string page = text.size() > name.size() ? text.substr(name.size() + 1) : "";
  for (const auto& known : names) {
    if (name != known.name) continue;
    if (page.empty()) {
      fault = {known.kind, 0};
      return !known.needs_page;
    }
    // "wrong-answer:3" gives kind WRONG_ANSWER and page 3. "wrong-answer:0" is refused because
    // pages count from 1, "no-answer:0" is accepted, and "3x" fails because the number stops
    // before the x.
    char* end = nullptr;
    long number = std::strtol(page.c_str(), &end, 10);
    if (*end != '\0' || number < (known.needs_page ? 1 : 0) || number > 1000000) return false;
    fault = {known.kind, static_cast<int>(number)};
    return true;
  }
  return false;
}

std::unique_ptr<BootLoader> make_boot_loader(const BoardModel& model, Flash& flash, const Fault& fault) {
  return model.avr ? make_avr_loader(flash, fault) : make_pic_loader(flash, fault);
}

std::vector<uint8_t> program_in_flash(const BoardModel& model, const Flash& flash) {
  if (!model.avr) return pic_program_image(flash, model.program_base);
  return std::vector<uint8_t>(flash.bytes().begin() + model.program_base, flash.bytes().end());
}

bool flash_is_erased(const std::vector<uint8_t>& image) {
  // A shorter image is judged by the bytes it has; an empty one counts as erased.
  size_t magic_length = std::min<size_t>(image.size(), 8);
  return std::all_of(image.begin(), image.begin() + magic_length, [](uint8_t b) { return b == 0xFF; });
}
