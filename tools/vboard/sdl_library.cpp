#include "sdl_library.h"

Status SdlLibrary::load() {
  if (library_.is_open()) return Status::success();
  // The run-time name of SDL 2 on every Linux distribution (its package's soname).
  Status status = library_.open("libSDL2-2.0.so.0", "the window needs the SDL 2 library");
#define VBOARD_SDL_FIND(name) \
  if (status) status = library_.find("SDL_" #name, name);
  VBOARD_SDL_FUNCTIONS(VBOARD_SDL_FIND)
#undef VBOARD_SDL_FIND
  if (!status) library_.close();
  return status;
}
