// libFuzzer entry for the picture loader (every BMP form and PNG): any bytes
// must either decode into a picture whose buffer matches its size, or be
// refused with a reason, without a stray read.
#include <cstdlib>

#include "bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BitmapFile bitmap;
  std::string reason;
  bool flip = size > 0 && (data[size - 1] & 1);
  if (parse_picture(bitmap, data, size, flip, reason)) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 3)
      std::abort();
    // Touch the last pixel, so a short buffer shows up under AddressSanitizer.
    volatile uint8_t last = *(bitmap.pixel(bitmap.width - 1, bitmap.height - 1) + 2);
    (void)last;
  } else if (!bitmap.pixels.empty() || reason.empty()) {
    std::abort();
  }
  return 0;
}
