// The board's display in a window of its own (vboard --window): the screen
// shown live and scaled with sharp pixels, a 60 Hz vertical blank, the two
// gamepads on the keyboard and the speaker as a square tone, through SDL,
// which is loaded only when a display opens.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "sdl_library.h"
#include "status.h"
#include "vm.h"

class LiveDisplay : public VmPeripherals {
 public:
  // Connects to the display; false (with the reason in `error`) when there
  // is none. The window opens when the program's screen is first shown,
  // sized for its board and titled `title` and the board's family.
  bool open(const std::string& title, std::string& error);
  ~LiveDisplay() override;
  // Whether the environment names a display to open a window on; checked
  // before anything starts, so that the answer is not buried in SDL's.
  static Status display_available();


  bool keep_running(const Screen& screen) override;
  bool wait_vsync(const Screen& screen) override;
  bool wait_for_input(int fd, const Screen& screen) override;
  int gamepad(int pad) override;
  void sound(int frequency) override;
  void program_ended(const Screen& screen) override;
  void linger(const volatile std::sig_atomic_t* stop_request) override;
  std::string stop_reason() const override { return closed_ ? "the window was closed" : ""; }

 private:
  using Clock = std::chrono::steady_clock;
  bool make_window(const Screen& screen);
  void show(const Screen& screen);
  void show(const std::vector<uint8_t>& rgb, int width);
  bool take_events();
  void start_audio();
  void open_audio_device();
  static void fill_audio(void* self, Uint8* stream, int length);

  SdlLibrary sdl_;  // first member: the last one closed, after every SDL object
  std::string title_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool closed_ = false;
  std::vector<uint8_t> last_frame_;  // the program's last picture, as RGB bytes
  int last_width_ = 0;
  Clock::time_point last_shown_{}, next_tick_{};
  SDL_AudioDeviceID audio_ = 0;
  bool audio_tried_ = false;
  int sample_rate_ = 0;
  std::atomic<int> tone_hz_{0};
  double phase_ = 0;  // of the square wave, in periods; used by the audio thread only
};
