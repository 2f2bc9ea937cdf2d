#include "png_library.h"

Status PngLibrary::load() {
  if (library_.is_open()) return Status::success();
  // The run-time name of libpng 1.6 (its package's soname), the series png.h is from.
  Status status = library_.open("libpng16.so.16", "writing a PNG needs the libpng library");
#define VBOARD_PNG_FIND(name) \
  if (status) status = library_.find("png_" #name, name);
  VBOARD_PNG_FUNCTIONS(VBOARD_PNG_FIND)
#undef VBOARD_PNG_FIND
  if (!status) library_.close();
  return status;
}
