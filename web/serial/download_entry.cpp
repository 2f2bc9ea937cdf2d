// The kit's download protocol for the web page: a ByteLine whose calls go to
// the page's JavaScript line (Module.serialLine, over a Web Serial port),
// suspended with Asyncify while the port's streams answer, so that the
// protocol is the same C++ the console runs.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_line.h"
#include "download.h"

namespace {

// Each call resolves to the count read (0: nothing in time) or -1 after a
// failure, whose reason the line keeps.
EM_ASYNC_JS(int, line_read, (unsigned char* buffer, int count, int timeout_ms), {
  const bytes = await Module.serialLine.read(count, timeout_ms);
  if (bytes === null) return -1;
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_ASYNC_JS(int, line_write, (const unsigned char* bytes, int count), {
  return (await Module.serialLine.write(HEAPU8.slice(bytes, bytes + count))) ? 1 : 0;
});

EM_ASYNC_JS(void, line_reset_pulse, (), { await Module.serialLine.resetPulse(); });

EM_JS(int, line_error_size, (), { return lengthBytesUTF8(Module.serialLine.error) + 1; });
EM_JS(void, line_error_copy, (char* text, int size), { stringToUTF8(Module.serialLine.error, text, size); });

EM_JS(void, line_progress, (int sent, int total), { Module.serialLine.progress(sent, total); });

class PageLine : public ByteLine {
 public:
  long read(void* buffer, size_t count, int timeout_ms) override {
    int got = line_read(static_cast<unsigned char*>(buffer), static_cast<int>(count), timeout_ms);
    if (got < 0) take_error();
    return got;
  }
  bool write_all(const void* bytes, size_t count) override {
    if (line_write(static_cast<const unsigned char*>(bytes), static_cast<int>(count))) return true;
    take_error();
    return false;
  }
  void reset_pulse() override { line_reset_pulse(); }
  const std::string& error() const override { return error_; }

 private:
  void take_error() {
    error_.assign(static_cast<size_t>(line_error_size()), '\0');
    line_error_copy(&error_[0], static_cast<int>(error_.size()));
    error_.resize(std::strlen(error_.c_str()));
  }
  std::string error_;
};

// A copy the caller frees, so that JavaScript can read it after the call.
char* copied(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int serial_download_baud(int board) { return download_baud(static_cast<BoardType>(board)); }

// "" when a board of this type can take an image of this size (malloc'ed).
EMSCRIPTEN_KEEPALIVE char* serial_download_refusal(int board, int image_size) {
  return copied(download_refusal(static_cast<BoardType>(board), static_cast<size_t>(image_size)));
}

// Runs the download over Module.serialLine, already open at the board's rate.
// The failure text, "" when the board took the image (malloc'ed).
EMSCRIPTEN_KEEPALIVE char* serial_download(int board, const unsigned char* image, int image_size,
                                           const char* port_label) {
  PageLine line;
  DownloadResult result =
      download_over_line(line, static_cast<BoardType>(board),
                         std::string(reinterpret_cast<const char*>(image), static_cast<size_t>(image_size)),
                         port_label, [](int sent, int total) { line_progress(sent, total); });
  return copied(download_failure_text(result));
}
}
