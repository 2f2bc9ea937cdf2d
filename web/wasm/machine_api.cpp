// The board's machine as the page's worker runs it: in slices, so that the
// worker goes back to its event loop to hear of keys, frames and gamepads.
// A slice ends when about a frame's time has passed, at WAITFORVSYNC (until
// the page's next frame) and at an INPUT that has no key yet (VmNotYet);
// the worker resumes the session when what it waits for has come. The
// worker's host object (Module.host) takes the output, pictures and sounds.
#include <emscripten/emscripten.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "line_map.h"
#include "machine.h"
#include "screen.h"
#include "vm.h"

// clang-format off
EM_JS(int, host_key, (), { return Module.host.key(); });
EM_JS(void, host_write, (const char* bytes, int size), {
  Module.host.write(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, host_show, (const uint8_t* rgb, int size, int width, int height), {
  Module.host.show(HEAPU8.slice(rgb, rgb + size), width, height);
});
EM_JS(int, host_gamepad, (int pad), { return Module.host.gamepad(pad); });
EM_JS(void, host_sound, (int frequency), { Module.host.sound(frequency); });
// clang-format on

namespace {

// How long a slice runs before the page's messages and a picture get their
// turn: about a frame.
constexpr double SLICE_MS = 1000.0 / 60;
// Output is sent in pieces of at most this size, so a flood of PRINT stays
// a few messages a slice.
constexpr size_t OUTPUT_PIECE = 4096;

// What a paused session waits for before it may go on.
enum Waiting { WAIT_TURN = 0, WAIT_VSYNC = 1, WAIT_KEY = 2 };

class PageOutput {
 public:
  void add(uint8_t byte) {
    pending_ += static_cast<char>(byte);
    if (pending_.size() >= OUTPUT_PIECE) flush();
  }
  void flush() {
    if (pending_.empty()) return;
    host_write(pending_.data(), static_cast<int>(pending_.size()));
    pending_.clear();
  }

 private:
  std::string pending_;
};

// Device 0 is the page's terminal; the display's text (device 1) goes there
// too, as vboard prints both on standard output.
class PageConsole : public VmConsole {
 public:
  PageConsole(PageOutput& output, Waiting& waiting) : output_(output), waiting_(waiting) {}
  int read_byte() override {
    const int key = host_key();
    if (key >= 0) return key;
    output_.flush();
    waiting_ = WAIT_KEY;
    throw VmNotYet();
  }
  void write_byte(int, uint8_t byte) override { output_.add(byte); }

 private:
  PageOutput& output_;
  Waiting& waiting_;
};

class PagePeripherals : public VmPeripherals {
 public:
  PagePeripherals(PageOutput& output, Waiting& waiting, std::atomic<bool>& slice_over)
      : output_(output), waiting_(waiting), slice_over_(slice_over) {}

  void start_slice() {
    slice_over_ = false;
    slice_start_ = emscripten_get_now();
  }
  void vsync_came() { vsync_came_ = true; }

  bool keep_running(const Screen& screen) override {
    if (emscripten_get_now() - slice_start_ >= SLICE_MS) {
      show(screen);
      waiting_ = WAIT_TURN;
      slice_over_ = true;
    }
    return true;
  }
  // The WAITFORVSYNC that paused runs again once the page's frame came.
  bool wait_vsync(const Screen& screen) override {
    if (vsync_came_) {
      vsync_came_ = false;
      return true;
    }
    show(screen);
    waiting_ = WAIT_VSYNC;
    throw VmNotYet();
  }
  bool wait_for_input(int, const Screen&) override { return true; }
  int gamepad(int pad) override { return host_gamepad(pad); }
  void sound(int frequency) override { host_sound(frequency); }
  void program_ended(const Screen& screen) override { show(screen); }
  void linger(const volatile std::sig_atomic_t*) override {}

 private:
  void show(const Screen& screen) {
    output_.flush();
    const std::vector<uint8_t> rgb = screen.rgb_frame();
    host_show(rgb.data(), static_cast<int>(rgb.size()), screen.width(), screen.height());
  }

  PageOutput& output_;
  Waiting& waiting_;
  std::atomic<bool>& slice_over_;
  double slice_start_ = 0;
  bool vsync_came_ = false;
};

// One program on the machine, with everything the machine refers to.
struct Session {
  VmImage image;
  LineMap line_map;
  Waiting waiting = WAIT_TURN;
  std::atomic<bool> slice_over{false};
  PageOutput output;
  PageConsole console{output, waiting};
  PagePeripherals peripherals{output, waiting, slice_over};
  VmOptions options;
  std::unique_ptr<Machine> machine;
  std::string error;
};

}  // namespace

extern "C" {

// A session for the image, or one that has failed already (its error says
// why the image was refused). `line_map` is the compile's line map, so that
// run-time errors name their line.
EMSCRIPTEN_KEEPALIVE Session* zorv_session_new(const uint8_t* bytes, int size, const char* line_map) {
  auto* session = new Session;
  const std::vector<uint8_t> image(bytes, bytes + size);
  if (!load_image(image, session->image, session->error)) return session;
  session->options.peripherals = &session->peripherals;
  session->options.pause_request = &session->slice_over;
  if (session->line_map.load(line_map, image)) session->options.line_map = &session->line_map;
  session->machine = std::make_unique<Machine>(session->image, session->console, session->options);
  return session;
}

// Runs a slice: 0 when the program ended with HALT, 1 when it paused (see
// zorv_session_waiting), 2 after a run-time error (zorv_session_error).
EMSCRIPTEN_KEEPALIVE int zorv_session_resume(Session* session) {
  if (!session->machine) return 2;
  session->peripherals.start_slice();
  const RunEnd end = session->machine->resume(session->error);
  session->output.flush();
  if (end != RunEnd::PAUSED) session->peripherals.program_ended(session->machine->screen());
  return end == RunEnd::HALTED ? 0 : end == RunEnd::PAUSED ? 1 : 2;
}

// What the paused session waits for: 0 its next turn, 1 a frame, 2 a key.
EMSCRIPTEN_KEEPALIVE int zorv_session_waiting(const Session* session) { return session->waiting; }

EMSCRIPTEN_KEEPALIVE void zorv_session_vsync_came(Session* session) { session->peripherals.vsync_came(); }

EMSCRIPTEN_KEEPALIVE const char* zorv_session_error(const Session* session) { return session->error.c_str(); }

EMSCRIPTEN_KEEPALIVE void zorv_session_free(Session* session) { delete session; }

}  // extern "C"
