// libpng's functions, looked up when the display is written as a PNG: a run
// without --screen never loads libpng and the compression library it brings,
// so vboard starts as fast as the other programs.
#pragma once

#include <png.h>

#include "loaded_library.h"
#include "status.h"

// The functions the PNG writer calls, each a member of the same name
// without its "png_" prefix.
#define VBOARD_PNG_FUNCTIONS(X) X(image_write_to_memory)

class PngLibrary {
 public:
  // Loads the library and finds every function; the reason names what is missing.
  Status load();

#define VBOARD_PNG_MEMBER(name) decltype(&::png_##name) name = nullptr;
  VBOARD_PNG_FUNCTIONS(VBOARD_PNG_MEMBER)
#undef VBOARD_PNG_MEMBER

 private:
  LoadedLibrary library_;
};
