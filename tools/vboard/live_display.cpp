#include "live_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "image.h"
#include "screen.h"

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

constexpr auto FRAME = microseconds(1000000 / 60);        // the vertical blank's period
constexpr auto REFRESH = microseconds(1000000 / 30);      // the least often the window is redrawn
constexpr int WANTED_WIDTH = 640;                          // the window's width, about
constexpr int TONE_LEVEL = 3000;                           // of 32767: a tone that does not startle

// The buttons of one gamepad and the keys that hold them down.
struct Button {
  SDL_Scancode key;
  int bit;
};
const Button FIRST_PAD[] = {
    {SDL_SCANCODE_LEFT, 1},    {SDL_SCANCODE_RIGHT, 2}, {SDL_SCANCODE_UP, 4},      {SDL_SCANCODE_DOWN, 8},
    {SDL_SCANCODE_SPACE, 16},  {SDL_SCANCODE_Z, 16},    {SDL_SCANCODE_X, 32},      {SDL_SCANCODE_RETURN, 64},
    {SDL_SCANCODE_TAB, 128},
};
const Button SECOND_PAD[] = {
    {SDL_SCANCODE_A, 1}, {SDL_SCANCODE_D, 2}, {SDL_SCANCODE_W, 4},
    {SDL_SCANCODE_S, 8}, {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_E, 32},
};

template <size_t N>
int held(const Button (&buttons)[N], const Uint8* keys) {
  int bits = 0;
  for (const Button& button : buttons)
    if (keys[button.key]) bits |= button.bit;
  return bits;
}

}  // namespace

Status LiveDisplay::display_available() {
  // SDL_VIDEODRIVER names a driver of the user's choice (a console's, or
  // none at all), which may need neither variable.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return Status::success();
  }
  return Status::failure("--window needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

bool LiveDisplay::open(const std::string& title, std::string& error) {
  Status library = sdl_.load();
  if (!library) {
    error = library.reason();
    return false;
  }
  if (sdl_.InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot open the display window: ") + sdl_.GetError();
    return false;
  }
  title_ = title;
  next_tick_ = Clock::now() + FRAME;
  return true;
}

// A window of whole-factor pixels, about 640 wide: kvx's 160 by 120 times 4,
// zorvandel's 320 by 240 times 2. Without one (the display refused it) the
// program still runs, unseen.
bool LiveDisplay::make_window(const Screen& screen) {
  if (window_) return texture_ != nullptr;
  const int scale = std::max(1, WANTED_WIDTH / screen.width());
  const std::string title = title_ + (screen.target() == TARGET_KVX ? " (KVX)" : " (Zorvandel)");
  sdl_.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_ = sdl_.CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             screen.width() * scale, screen.height() * scale, 0);
  renderer_ = window_ ? sdl_.CreateRenderer(window_, -1, 0) : nullptr;
  texture_ = renderer_ ? sdl_.CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                           screen.width(), screen.height())
                       : nullptr;
  if (!texture_) std::fprintf(stderr, "vboard: cannot open the display window: %s\n", sdl_.GetError());
  return texture_ != nullptr;
}

LiveDisplay::~LiveDisplay() {
  if (audio_) sdl_.CloseAudioDevice(audio_);
  if (texture_) sdl_.DestroyTexture(texture_);
  if (renderer_) sdl_.DestroyRenderer(renderer_);
  if (window_) sdl_.DestroyWindow(window_);
  if (sdl_.loaded()) sdl_.Quit();
}

void LiveDisplay::show(const Screen& screen) {
  last_shown_ = Clock::now();
  if (make_window(screen)) show(screen.rgb_frame(), screen.width());
}

void LiveDisplay::show(const std::vector<uint8_t>& rgb, int width) {
  sdl_.UpdateTexture(texture_, nullptr, rgb.data(), width * 3);
  sdl_.RenderClear(renderer_);
  sdl_.RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl_.RenderPresent(renderer_);
}

bool LiveDisplay::take_events() {
  for (SDL_Event event; sdl_.PollEvent(&event);) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
      closed_ = true;
  }
  return !closed_;
}

// The window opens once the program has drawn something or waits for a
// vertical blank, so that a program that only talks on its serial line
// gets no empty window.
bool LiveDisplay::keep_running(const Screen& screen) {
  if (Clock::now() - last_shown_ < REFRESH) return !closed_;
  last_shown_ = Clock::now();
  if (!window_ && screen.blank()) return true;
  show(screen);
  return take_events();
}

bool LiveDisplay::wait_vsync(const Screen& screen) {
  show(screen);
  const auto now = Clock::now();
  if (next_tick_ < now) next_tick_ += (now - next_tick_) / FRAME * FRAME + FRAME;  // ticks missed are gone
  std::this_thread::sleep_until(next_tick_);
  next_tick_ += FRAME;
  return take_events();
}

bool LiveDisplay::wait_for_input(int fd, const Screen& screen) {
  pollfd input{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&input, 1, static_cast<int>(duration_cast<std::chrono::milliseconds>(REFRESH).count()));
    if (ready != 0) return true;  // input, an end of it, or a signal: the reader finds out which
    if (!window_ && screen.blank()) continue;
    show(screen);
    if (!take_events()) return false;
  }
}

int LiveDisplay::gamepad(int pad) {
  if (!window_) return 0;  // no window, no keyboard focus: nothing is pressed
  sdl_.PumpEvents();
  const Uint8* keys = sdl_.GetKeyboardState(nullptr);
  if (pad == 0) return held(FIRST_PAD, keys);
  if (pad == 1) return held(SECOND_PAD, keys);
  return 0;
}

void LiveDisplay::sound(int frequency) {
  if (!audio_tried_) start_audio();
  tone_hz_ = std::clamp(frequency, 0, 20000);
}

// Audio starts at the first SOUND, so that a program without sound never
// touches the sound system; without a device the board stays silent. The
// sound libraries below SDL complain on standard error when there is no
// sound card (as on a server): that is no error of the program's, so their
// complaints go to /dev/null while the device is opened.
void LiveDisplay::start_audio() {
  audio_tried_ = true;
  const int saved_stderr = dup(STDERR_FILENO);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_stderr >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
  open_audio_device();
  if (saved_stderr >= 0) {
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
  }
  if (null_fd >= 0) close(null_fd);
}

void LiveDisplay::open_audio_device() {
  if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  wanted.callback = fill_audio;
  wanted.userdata = this;
  audio_ = sdl_.OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (!audio_) return;
  sample_rate_ = got.freq;
  sdl_.PauseAudioDevice(audio_, 0);
}

void LiveDisplay::fill_audio(void* self, Uint8* stream, int length) {
  auto& display = *static_cast<LiveDisplay*>(self);
  auto* samples = reinterpret_cast<Sint16*>(stream);
  const int count = length / static_cast<int>(sizeof(Sint16));
  const double step = static_cast<double>(display.tone_hz_) / display.sample_rate_;
  for (int i = 0; i < count; i++) {
    if (step == 0) {
      samples[i] = 0;
      continue;
    }
    display.phase_ += step;
    display.phase_ -= static_cast<int>(display.phase_);
    samples[i] = display.phase_ < 0.5 ? TONE_LEVEL : -TONE_LEVEL;
  }
}

void LiveDisplay::program_ended(const Screen& screen) {
  tone_hz_ = 0;
  if (closed_ || (!window_ && screen.blank()) || !make_window(screen)) return;
  last_frame_ = screen.rgb_frame();
  last_width_ = screen.width();
  show(last_frame_, last_width_);
  sdl_.SetWindowTitle(window_, (std::string(sdl_.GetWindowTitle(window_)) + " - ended").c_str());
}

void LiveDisplay::linger(const volatile std::sig_atomic_t* stop_request) {
  if (last_frame_.empty()) return;
  while (take_events() && !(stop_request && *stop_request)) {
    show(last_frame_, last_width_);
    sdl_.WaitEventTimeout(nullptr, 200);
  }
}
