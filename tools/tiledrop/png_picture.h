// PNG input, built with libpng where it is available. A build without it
// still recognises a PNG file and says that it cannot read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bitmap.h"

// Decodes a PNG file (recognised by its signature) held in memory into
// `bitmap`, top row first (a PNG has no other order). Palette, grey and colour pictures of every bit depth,
// interlaced or not; alpha is dropped, so a transparent pixel keeps its colour.
// Returns false, leaves `bitmap` empty and says why in `reason` when it cannot.
bool parse_png(BitmapFile& bitmap, const uint8_t* data, size_t size, std::string& reason);
