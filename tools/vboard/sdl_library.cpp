#include "sdl_library.h"

#include <dlfcn.h>

#include <string>

namespace {

// The run-time name of SDL 2 on every Linux distribution (its package's soname).
const char* const SDL_LIBRARY_NAME = "libSDL2-2.0.so.0";

}  // namespace

SdlLibrary::~SdlLibrary() {
  if (handle_) dlclose(handle_);
}

Status SdlLibrary::load() {
  if (handle_) return Status::success();
  void* handle = dlopen(SDL_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return Status::failure(std::string("the window needs the SDL 2 library (") + SDL_LIBRARY_NAME +
                           "): " + (why ? why : "it cannot be loaded"));
  }
#define VBOARD_SDL_FIND(name)                                                                  \
  name = reinterpret_cast<decltype(name)>(dlsym(handle, "SDL_" #name));                       \
  if (!name) {                                                                                 \
    dlclose(handle);                                                                           \
    return Status::failure(std::string(SDL_LIBRARY_NAME) + " has no function SDL_" #name);     \
  }
  VBOARD_SDL_FUNCTIONS(VBOARD_SDL_FIND)
#undef VBOARD_SDL_FIND
  handle_ = handle;
  return Status::success();
}
