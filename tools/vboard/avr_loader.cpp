// The AVR boot loader: STK500 version 1 commands, answered as a 64 KiB part
// with the signature 1E 96 0A, so that downloads and `avrdude -c arduino
// -p atmega644p` can both write and read back its flash.
#include <cstring>

#include "boot_loader.h"

namespace {

enum : uint8_t {
  STK_OK = 0x10,
  STK_FAILED = 0x11,
  STK_UNKNOWN = 0x12,
  STK_INSYNC = 0x14,
  STK_NOSYNC = 0x15,
  STK_EOP = 0x20,
  STK_GET_SYNC = 0x30,
  STK_GET_SIGN_ON = 0x31,
  STK_SET_PARAMETER = 0x40,
  STK_GET_PARAMETER = 0x41,
  STK_SET_DEVICE = 0x42,
  STK_SET_DEVICE_EXT = 0x45,
  STK_ENTER_PROGMODE = 0x50,
  STK_LEAVE_PROGMODE = 0x51,
  STK_CHIP_ERASE = 0x52,
  STK_LOAD_ADDRESS = 0x55,
  STK_UNIVERSAL = 0x56,
  STK_PROG_PAGE = 0x64,
  STK_READ_PAGE = 0x74,
  STK_READ_SIGN = 0x75,
  MEMORY_FLASH = 'F',
};

const uint8_t SIGNATURE[3] = {0x1E, 0x96, 0x0A};

// Parameter values a programmer may ask for; any other reads 0.
uint8_t parameter(uint8_t number) {
  switch (number) {
    case 0x80: return 2;   // hardware version
    case 0x81: return 1;   // software version, major
    case 0x82: return 18;  // software version, minor
    case 0x84: return 50;  // target voltage, 5.0 V
    case 0x85: return 50;  // reference voltage, 5.0 V
    default: return 0;
  }
}

// The length of the command begun in `command`, end byte included; 0 while
// the bytes that give the length have not arrived.
size_t command_length(const std::string& command) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(command[i]); };
  switch (byte(0)) {
    case STK_SET_PARAMETER: return 4;
    case STK_GET_PARAMETER: return 3;
    case STK_SET_DEVICE: return 22;
    case STK_LOAD_ADDRESS: return 4;
    case STK_UNIVERSAL: return 6;
    case STK_READ_PAGE: return 5;
    // Its second byte counts itself and the parameters that follow.
    case STK_SET_DEVICE_EXT: return command.size() < 2 ? 0 : byte(1) + 2u;
    case STK_PROG_PAGE: return command.size() < 3 ? 0 : 5u + (byte(1) << 8 | byte(2));
    default: return 2;
  }
}

bool known(uint8_t command) {
  static const uint8_t commands[] = {STK_GET_SYNC, STK_GET_SIGN_ON, STK_SET_PARAMETER, STK_GET_PARAMETER,
                                     STK_SET_DEVICE, STK_SET_DEVICE_EXT, STK_ENTER_PROGMODE,
                                     STK_LEAVE_PROGMODE, STK_CHIP_ERASE, STK_LOAD_ADDRESS, STK_UNIVERSAL,
                                     STK_PROG_PAGE, STK_READ_PAGE, STK_READ_SIGN};
  return std::memchr(commands, command, sizeof commands) != nullptr;
}

class AvrLoader : public BootLoader {
 public:
  AvrLoader(Flash& flash, const Fault& fault) : flash_(flash), fault_(fault) {}

  void receive(uint8_t byte, LoaderStep& step) override {
    command_ += static_cast<char>(byte);
    size_t length = command_length(command_);
    if (length == 0 || command_.size() < length) return;
    std::string command;
    command.swap(command_);
    if (static_cast<uint8_t>(command.back()) != STK_EOP) {
      step.answer += static_cast<char>(STK_NOSYNC);
      return;
    }
    step.command_taken = true;
    if (fault_.hangs_up(pages_written_)) {
      step.hang_up = true;
      return;
    }
    if (fault_.silent(pages_written_)) return;
    answer(command, step);
  }

  bool hung() const override { return fault_.silent(pages_written_); }

 private:
  void answer(const std::string& command, LoaderStep& step) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(command[i]); };
    std::string& out = step.answer;
    if (!known(byte(0))) {
      out += static_cast<char>(STK_UNKNOWN);
      return;
    }
    uint8_t status = STK_OK;
    out += static_cast<char>(STK_INSYNC);
    switch (byte(0)) {
      case STK_GET_SIGN_ON: out += "AVR STK"; break;
      case STK_GET_PARAMETER: out += static_cast<char>(parameter(byte(1))); break;
      case STK_LEAVE_PROGMODE: step.start_program = true; break;
      case STK_LOAD_ADDRESS: word_address_ = byte(1) | byte(2) << 8; break;
      case STK_UNIVERSAL: out += static_cast<char>(universal(byte(1), byte(3))); break;
      case STK_READ_SIGN: out.append(reinterpret_cast<const char*>(SIGNATURE), 3); break;
      case STK_PROG_PAGE: status = program_page(command, step); break;
      case STK_READ_PAGE: status = read_page(byte(1) << 8 | byte(2), byte(3), out); break;
      // The others only need their answer. A boot loader cannot erase the
      // chip it runs from, so a chip erase leaves the pages to be overwritten.
      default: break;
    }
    out += static_cast<char>(status);
  }

  // Of the raw instructions only the signature read means anything here.
  uint8_t universal(uint8_t instruction, uint8_t address) const {
    return instruction == 0x30 ? SIGNATURE[address % 3] : 0x00;
  }

  uint8_t program_page(const std::string& command, LoaderStep& step) {
    page_number_++;
    size_t size = command.size() - 5;
    auto data = reinterpret_cast<const uint8_t*>(command.data() + 4);
    if (static_cast<uint8_t>(command[3]) != MEMORY_FLASH || fault_.refuses(page_number_) ||
        !flash_.write(word_address_ * 2u, data, size))
      return STK_FAILED;
    pages_written_++;
    step.flash_written = true;
    return STK_OK;
  }

  uint8_t read_page(size_t size, uint8_t memory, std::string& out) const {
    if (memory != MEMORY_FLASH) return STK_FAILED;
    size_t address = word_address_ * 2u;
    for (size_t i = 0; i < size; i++)
      out += static_cast<char>(address + i < flash_.size() ? flash_.bytes()[address + i] : 0xFF);
    return STK_OK;
  }

  Flash& flash_;
  Fault fault_;
  std::string command_;
  unsigned word_address_ = 0;
  int page_number_ = 0;
  int pages_written_ = 0;
};

}  // namespace

BoardModel avr_board() { return {true, 0x10000, 0x6000, 0.009}; }

std::unique_ptr<BootLoader> make_avr_loader(Flash& flash, const Fault& fault) {
  return std::make_unique<AvrLoader>(flash, fault);
}
