// Reads a PNG back into RGB triplets, so tests can look at the pixels the board drew.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  unsigned width = 0, height = 0;  // 0 when the file could not be read
  std::vector<uint8_t> rgb;
  std::array<int, 3> at(unsigned x, unsigned y) const {
    const size_t i = 3 * (y * width + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline Picture read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    picture.width = image.width;
    picture.height = image.height;
  }
  return picture;
}

const std::array<int, 3> BLACK{0, 0, 0}, WHITE{255, 255, 255};
