// The display written as a PNG through libpng, loaded for the purpose:
// encoded in memory, then put in its place whole or not at all.
#include <string>

#include "atomic_file.h"
#include "png_library.h"
#include "screen.h"

bool Screen::write_png(const std::string& path, std::string& error) const {
  PngLibrary png;
  const Status loaded = png.load();
  if (!loaded) {
    error = "cannot write " + path + ": " + loaded.reason();
    return false;
  }
  const std::vector<uint8_t> rgb_bytes = rgb_frame();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGB;
  // The first call measures the encoding, the second makes it.
  png_alloc_size_t size = 0;
  std::string encoded;
  bool made = png.image_write_to_memory(&image, nullptr, &size, 0, rgb_bytes.data(), 0, nullptr) != 0;
  if (made) {
    encoded.resize(size);
    made = png.image_write_to_memory(&image, encoded.data(), &size, 0, rgb_bytes.data(), 0, nullptr) != 0;
    encoded.resize(size);
  }
  if (!made) {
    error = "cannot write " + path + ": PNG encoding failed (" + image.message + ")";
    return false;
  }
  const Status written = write_all_or_none({{path, encoded}});
  if (!written) error = "cannot write " + written.reason();
  return written.ok();
}
