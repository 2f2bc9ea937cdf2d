// The board's machine as the page's worker runs it. The worker's host object
// (Module.host) receives the program's output and pictures and hands back
// keys, vertical blanks and the gamepads. Waiting for a key or a vertical
// blank suspends the machine to the worker's event loop (Asyncify), so the
// page's messages come in while the program waits; Stop ends the worker.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "line_map.h"
#include "screen.h"
#include "vm.h"

// clang-format off
EM_ASYNC_JS(int, host_read_byte, (), { return await Module.host.readByte(); });
EM_ASYNC_JS(int, host_wait_vsync, (), { return await Module.host.waitVsync(); });
EM_ASYNC_JS(int, host_yield, (), { return await Module.host.yieldToPage(); });
EM_JS(void, host_write, (const char* bytes, int size), {
  Module.host.write(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, host_show, (const uint8_t* rgb, int size, int width, int height), {
  Module.host.show(HEAPU8.slice(rgb, rgb + size), width, height);
});
EM_JS(int, host_gamepad, (int pad), { return Module.host.gamepad(pad); });
EM_JS(void, host_sound, (int frequency), { Module.host.sound(frequency); });
EM_JS(void, host_ended, (int status, const char* error), {
  Module.host.ended(status, UTF8ToString(error));
});
// clang-format on

namespace {

// How often a busy program's picture and output reach the page, and the
// page's key presses reach the program: about 30 times a second.
constexpr double SHOW_EVERY_MS = 1000.0 / 30;
// Output is sent in pieces of at most this size, so a flood of PRINT stays
// a few messages a frame.
constexpr size_t OUTPUT_PIECE = 4096;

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

// Device 0 is the page's terminal; the display (device 1) text goes there too,
// as vboard prints both on standard output.
class PageConsole : public VmConsole {
 public:
  explicit PageConsole(PageOutput& output) : output_(output) {}
  int read_byte() override {
    output_.flush();
    return host_read_byte();
  }
  void write_byte(int, uint8_t byte) override { output_.add(byte); }

 private:
  PageOutput& output_;
};

class PagePeripherals : public VmPeripherals {
 public:
  explicit PagePeripherals(PageOutput& output) : output_(output) {}
  bool keep_running(const Screen& screen) override {
    if (emscripten_get_now() - shown_at_ < SHOW_EVERY_MS) return true;
    show(screen);
    host_yield();
    return true;
  }
  bool wait_vsync(const Screen& screen) override {
    show(screen);
    host_wait_vsync();
    return true;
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
    shown_at_ = emscripten_get_now();
  }

  PageOutput& output_;
  double shown_at_ = 0;
};

}  // namespace

extern "C" {

// Runs an image until it ends; the end and its one-line error go to the host.
// `line_map` is the compile's line map, so run-time errors name their line.
EMSCRIPTEN_KEEPALIVE void zorv_run(const uint8_t* bytes, int size, const char* line_map) {
  const std::vector<uint8_t> image(bytes, bytes + size);
  LineMap map;
  const bool mapped = map.load(line_map, image);
  PageOutput output;
  PageConsole console(output);
  PagePeripherals peripherals(output);
  VmOptions options;
  options.peripherals = &peripherals;
  options.line_map = mapped ? &map : nullptr;
  std::string error;
  const int status = vm_run_image(image, console, options, error);
  output.flush();
  host_ended(status, error.c_str());
}

}  // extern "C"
