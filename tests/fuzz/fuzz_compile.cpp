// libFuzzer entry for the compiler: any source bytes go through the real
// compile path, with include files at hand (one that includes itself, two
// that include each other, an empty one, the examples' library). A compile that
// succeeds must give an image the virtual board's loader accepts, and the
// machine runs it for a bounded number of instructions. Any sanitizer
// report, "internal error", leak warning or refused image is a failure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler.h"
#include "machine.h"
#include "message.h"
#include "vm.h"

namespace {

std::string messages;

void keep_message(const char* text, size_t length) { messages.append(text, length); }

void write_file(const char* name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

std::vector<uint8_t> read_bytes(const char* name) {
  std::ifstream file(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The program reads no input and its output goes nowhere.
class QuietConsole : public VmConsole {
 public:
  int read_byte() override { return -1; }
  void write_byte(int, uint8_t) override {}
};

// A report line of the compiler's own; the source lines a report shows are
// indented, so a program's text cannot pass for one.
bool reported(const std::string& start) {
  return messages.compare(0, start.size(), start) == 0 || messages.find("\n" + start) != std::string::npos;
}

std::string& work_folder() {
  static std::string path;
  return path;
}

void remove_work_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(work_folder(), ignored);
}

// libFuzzer keeps the input; the folder goes before the abort, which runs no atexit handler.
void fail(const char* why) {
  std::fprintf(stderr, "%s\n--- messages ---\n%s\n", why, messages.c_str());
  remove_work_folder();
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // INCLUDE names are taken relative to the working directory: a folder of
  // this process's own in the temporary folder, removed when it ends.
  const char* base = std::getenv("TMPDIR");
  work_folder() = std::string(base && *base ? base : "/tmp") + "/zorv-fuzz-compile-XXXXXX";
  if (!mkdtemp(&work_folder()[0]) || chdir(work_folder().c_str()) != 0) std::abort();
  std::atexit(remove_work_folder);
  write_file("self.bas", "INCLUDE \"self.bas\"\n");
  write_file("ping.bas", "INCLUDE \"pong.bas\"\n");
  write_file("pong.bas", "INCLUDE \"ping.bas\"\n");
  write_file("empty.bas", "");
  std::vector<uint8_t> library = read_bytes(MATHLIB_PATH);
  write_file("mathlib.bas", std::string(library.begin(), library.end()));
  message_set_sink(keep_message);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_file("prog.bas", std::string(reinterpret_cast<const char*>(data), size));
  messages.clear();
  int compiled = compile_file("prog.bas", "prog.bai", 0);
  if (reported("error: internal error")) fail("internal error");
  if (reported("warning: memory leak")) fail("memory leak");
  if (!compiled) return 0;

  VmImage image;
  std::string error;
  if (!load_image(read_bytes("prog.bai"), image, error)) fail(("compiled image refused: " + error).c_str());
  QuietConsole console;
  VmOptions options;
  options.instruction_limit = 100000;
  Machine machine(image, console, options);
  machine.run(error);
  return 0;
}
