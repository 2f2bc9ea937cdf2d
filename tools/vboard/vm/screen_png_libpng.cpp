// The display written as a PNG through libpng: encoded in memory, then put in
// its place whole or not at all.
#include <png.h>

#include <string>

#include "atomic_file.h"
#include "screen.h"

namespace {

void append_bytes(png_structp png, png_bytep bytes, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), length);
}

void flush_nothing(png_structp) {}

}  // namespace

bool Screen::write_png(const std::string& path, std::string& error) const {
  const std::vector<uint8_t> rgb_bytes = rgb_frame();  // made before setjmp, so a longjmp skips no constructor
  std::string encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + path + ": PNG encoding failed";
    return false;
  }
  png_set_write_fn(png, &encoded, append_bytes, flush_nothing);
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height_; y++) png_write_row(png, rgb_bytes.data() + 3 * width_ * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  const Status written = write_all_or_none({{path, encoded}});
  if (!written) error = "cannot write " + written.reason();
  return written.ok();
}
