// SDL's functions, looked up in the display library when a window is asked
// for: a vboard run without a window never loads SDL and the many libraries
// it brings, so it starts as fast as the other programs, and the kit runs on
// a system without the display library installed.
#pragma once

#include <SDL.h>

#include "loaded_library.h"
#include "status.h"

// The functions the live display calls, each a member of the same name
// without its "SDL_" prefix.
#define VBOARD_SDL_FUNCTIONS(X)                                                                  \
  X(InitSubSystem) X(Quit) X(GetError) X(SetHint) X(CreateWindow) X(DestroyWindow)              \
  X(SetWindowTitle) X(GetWindowTitle) X(CreateRenderer) X(DestroyRenderer) X(RenderClear)       \
  X(RenderCopy) X(RenderPresent) X(CreateTexture) X(DestroyTexture) X(UpdateTexture)            \
  X(PollEvent) X(PumpEvents) X(WaitEventTimeout) X(GetKeyboardState) X(OpenAudioDevice)         \
  X(PauseAudioDevice) X(CloseAudioDevice)

class SdlLibrary {
 public:
  // Loads the library and finds every function; the reason names what is missing.
  Status load();
  bool loaded() const { return library_.is_open(); }

#define VBOARD_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  VBOARD_SDL_FUNCTIONS(VBOARD_SDL_MEMBER)
#undef VBOARD_SDL_MEMBER

 private:
  LoadedLibrary library_;
};
