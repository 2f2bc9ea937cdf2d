// PNG input in a build without libpng: the file is recognised, not read.
#include "png_picture.h"

bool parse_png(BitmapFile& bitmap, const uint8_t*, size_t, std::string& reason) {
  bitmap = BitmapFile();
  reason = "PNG pictures are not supported by this build of tiledrop";
  return false;
}
