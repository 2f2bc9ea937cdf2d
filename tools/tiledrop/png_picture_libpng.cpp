// PNG input through libpng. libpng reports an error by a long jump back into
// read_png, so read_png keeps no local that owns anything: the decoder state it
// changes lives in a PngDecoder of its caller, which frees libpng's records on
// every way out.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "png_picture.h"

namespace {

struct PngDecoder {
  PngDecoder(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}
  ~PngDecoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }

  const uint8_t* data;
  size_t size;
  size_t next = 0;  // the first byte libpng has not read yet
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;     // libpng's message when it gave up
  std::string warning;   // its last warning, which often says more (about IHDR, say)
  bool too_large = false;
  std::vector<png_bytep> rows;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<PngDecoder*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

// Warnings (an unknown chunk, a questionable profile) never stop the picture;
// the last one is kept to explain an error that follows it.
void on_warning(png_structp png, png_const_charp message) {
  static_cast<PngDecoder*>(png_get_error_ptr(png))->warning = message;
}

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  PngDecoder& decoder = *static_cast<PngDecoder*>(png_get_io_ptr(png));
  if (length > decoder.size - decoder.next) png_error(png, "the PNG data are cut short");
  std::memcpy(out, decoder.data + decoder.next, length);
  decoder.next += length;
}

// Everything becomes 8-bit RGB: palettes and grey expanded, 16-bit samples
// scaled down, alpha (and a transparent colour) dropped so that every pixel
// keeps its colour values.
void ask_for_rgb(png_structp png, png_infop info) {
  int colour_type = png_get_color_type(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (!(colour_type & PNG_COLOR_MASK_COLOR)) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

bool read_png(PngDecoder& decoder, BitmapFile& bitmap) {
  if (setjmp(png_jmpbuf(decoder.png))) return false;
  png_set_read_fn(decoder.png, &decoder, read_bytes);
  // The kit's own limit holds for either side (a picture one pixel wide may
  // be that tall), and the size a picture may have is judged below, in the
  // same words as for every other form.
  png_set_user_limits(decoder.png, MAX_PICTURE_PIXELS, MAX_PICTURE_PIXELS);
#ifdef TILEDROP_FUZZING
  // Random bytes almost never carry good checksums; the fuzzer skips them to reach the decoder.
  png_set_crc_action(decoder.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(decoder.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
  png_read_info(decoder.png, decoder.info);
  png_uint_32 width = png_get_image_width(decoder.png, decoder.info);
  png_uint_32 height = png_get_image_height(decoder.png, decoder.info);
  if (static_cast<unsigned long long>(width) * height > MAX_PICTURE_PIXELS) {
    decoder.too_large = true;
    return false;
  }
  ask_for_rgb(decoder.png, decoder.info);
  if (png_get_rowbytes(decoder.png, decoder.info) != static_cast<size_t>(width) * 3)
    png_error(decoder.png, "unexpected row layout");
  bitmap.width = static_cast<int>(width);
  bitmap.height = static_cast<int>(height);
  bitmap.pixels.resize(static_cast<size_t>(width) * height * 3);
  decoder.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    decoder.rows[y] = &bitmap.pixels[static_cast<size_t>(y) * width * 3];
  png_read_image(decoder.png, decoder.rows.data());
  png_colorp palette;
  int palette_size = 0;
  if (png_get_PLTE(decoder.png, decoder.info, &palette, &palette_size))
    bitmap.colours_used = static_cast<uint32_t>(palette_size);
  return true;
}

}  // namespace

bool parse_png(BitmapFile& bitmap, const uint8_t* data, size_t size, std::string& reason) {
  bitmap = BitmapFile();
  PngDecoder decoder(data, size);
  decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoder, on_error, on_warning);
  if (decoder.png) decoder.info = png_create_info_struct(decoder.png);
  if (!decoder.info) {
    reason = "out of memory";
    return false;
  }
  if (read_png(decoder, bitmap)) return true;
  // libpng refuses a side past its limits before the size is looked at; its
  // header is kept all the same.
  const long long width = png_get_image_width(decoder.png, decoder.info);
  const long long height = png_get_image_height(decoder.png, decoder.info);
  if (decoder.too_large || width * height > MAX_PICTURE_PIXELS)
    reason = too_large_reason(width, height);
  else
    reason = "damaged picture: " + decoder.error +
             (decoder.warning.empty() ? "" : " (" + decoder.warning + ")");
  bitmap = BitmapFile();
  return false;
}
