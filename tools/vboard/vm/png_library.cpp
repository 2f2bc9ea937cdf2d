#include "png_library.h"

#include <dlfcn.h>

#include <string>

namespace {

// The run-time name of libpng 1.6 (its package's soname), the series png.h is from.
const char* const PNG_LIBRARY_NAME = "libpng16.so.16";

}  // namespace

PngLibrary::~PngLibrary() {
  if (handle_) dlclose(handle_);
}

Status PngLibrary::load() {
  if (handle_) return Status::success();
  void* handle = dlopen(PNG_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return Status::failure(std::string("writing a PNG needs the libpng library (") + PNG_LIBRARY_NAME +
                           "): " + (why ? why : "it cannot be loaded"));
  }
#define VBOARD_PNG_FIND(name)                                                                  \
  name = reinterpret_cast<decltype(name)>(dlsym(handle, "png_" #name));                       \
  if (!name) {                                                                                 \
    dlclose(handle);                                                                           \
    return Status::failure(std::string(PNG_LIBRARY_NAME) + " has no function png_" #name);     \
  }
  VBOARD_PNG_FUNCTIONS(VBOARD_PNG_FIND)
#undef VBOARD_PNG_FIND
  handle_ = handle;
  return Status::success();
}
