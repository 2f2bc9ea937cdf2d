// The PIC boot loader: a packet of 0x03, a 24-bit address and 512 groups of
// three bytes writes one block of 1024 address units and is answered 0x01;
// a lone 0x00 ends the transfer and starts the program.
#include "boot_loader.h"

namespace {

const uint8_t WRITE_BLOCK = 0x03;
const uint8_t END_OF_TRANSFER = 0x00;
const uint8_t BLOCK_WRITTEN = 0x01;
const uint8_t BLOCK_REFUSED = 0x00;
const size_t PACKET_SIZE = 1540;

// Two address units hold one three-byte instruction word.
size_t flash_offset(unsigned address) { return address / 2 * 3; }

class PicLoader : public BootLoader {
 public:
  PicLoader(Flash& flash, const Fault& fault) : flash_(flash), fault_(fault) {}

  void receive(uint8_t byte, LoaderStep& step) override {
    if (packet_.empty()) {
      // Between packets only the two command bytes mean anything.
      if (byte != WRITE_BLOCK && byte != END_OF_TRANSFER) return;
      step.command_taken = true;
      if (fault_.hangs_up(blocks_written_)) {
        step.hang_up = true;
        return;
      }
      if (fault_.silent(blocks_written_)) return;
      if (byte == END_OF_TRANSFER) {
        step.start_program = true;
        return;
      }
    }
    packet_ += static_cast<char>(byte);
    if (packet_.size() == PACKET_SIZE) write_block(step);
  }

  bool hung() const override { return fault_.silent(blocks_written_); }

 private:
  void write_block(LoaderStep& step) {
    auto data = reinterpret_cast<const uint8_t*>(packet_.data());
    unsigned address = data[1] | data[2] << 8 | data[3] << 16;
    block_number_++;
    bool written = address % 2 == 0 && !fault_.refuses(block_number_) &&
                   flash_.write(flash_offset(address), data + 4, PACKET_SIZE - 4);
    packet_.clear();
    step.command_taken = true;
    step.flash_written = written;
    step.answer += static_cast<char>(written ? BLOCK_WRITTEN : BLOCK_REFUSED);
    if (written) blocks_written_++;
  }

  Flash& flash_;
  Fault fault_;
  std::string packet_;
  int block_number_ = 0;
  int blocks_written_ = 0;
};

}  // namespace

// 256 Ki address units; a block is erased and written in about 32 ms.
BoardModel pic_board() { return {false, flash_offset(0x40000), 0x8000, 0.032}; }

std::unique_ptr<BootLoader> make_pic_loader(Flash& flash, const Fault& fault) {
  return std::make_unique<PicLoader>(flash, fault);
}

std::vector<uint8_t> pic_program_image(const Flash& flash, unsigned base) {
  std::vector<uint8_t> image;
  for (size_t offset = flash_offset(base); offset + 3 <= flash.size(); offset += 3) {
    image.push_back(flash.bytes()[offset]);
    image.push_back(flash.bytes()[offset + 1]);
  }
  return image;
}
