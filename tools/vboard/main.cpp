// vboard: a virtual board on a pseudo-terminal, to try the kit without
// hardware, or (with --run) a bytecode image run on this computer.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "board.h"
#include "boards.h"
#include "debugger.h"
#include "live_display.h"
#include "standard_streams.h"
#include "version.h"
#include "vm.h"

namespace {

// --help prints this text whole on standard output, while a complaint from usage_error() only
// points to it. An option added to run() needs its entry here too, and one with a value also its
// name in takes_value().
const char* const USAGE =
    "usage: vboard -b za|zp|ka|kp [--link PATH] [--flash FILE] [--trace FILE]\n"
    "              [--pace] [--fault NAME] [--screen FILE.png] [--window]\n"
    "              [--seed N|random] [--boards N]\n"
    "       vboard --run IMAGE [--screen FILE.png] [--window] [--seed N|random]\n"
    "              [--profile] [--profile-out FILE]\n"
    "       vboard --debug IMAGE [--seed N|random]\n"
    "       vboard --dap [--seed N|random]\n"
    "\n"
    "Board mode prints the board's serial device; each open of it resets the\n"
    "board, whose boot loader waits one second for a download before the\n"
    "program in flash runs with the serial line as its console.\n"
    "  -b BOARD       za, ka: AVR boot loader (STK500 version 1, 57600 baud;\n"
    "                 avrdude -c arduino -p atmega644p talks to it too)\n"
    "                 zp, kp: PIC boot loader (block packets, 115200 baud)\n"
    "  --link PATH    also make PATH a symbolic link to the device\n"
    "  --flash FILE   keep the flash in FILE across restarts\n"
    "  --trace FILE   record every byte in and out, with its time\n"
    "  --pace         take the time a real line and chip take\n"
    "  --fault NAME   misbehave: no-answer[:N] (silent once N pages or blocks\n"
    "                 were written), wrong-answer:N (refuse page or block N),\n"
    "                 hang-up[:N] (hang up the line at the first command\n"
    "                 after N pages or blocks were written)\n"
    "  --screen FILE  write the display to FILE.png when the program ends\n"
    "  --window       show the display live in a window, with a 60 Hz vertical\n"
    "                 blank, the gamepads on the keyboard (arrows, Space or Z,\n"
    "                 X, Enter, Tab; W A S D, Q, E) and SOUND as a tone\n"
    "  --seed N       start RND from seed N (0 to 4294967295) instead of the\n"
    "                 fixed seed every run starts from; --seed random takes\n"
    "                 one from the clock and prints it on standard error\n"
    "  --boards N     N boards at once (1 to 64), one device line each; board i\n"
    "                 takes the --link, --flash, --trace and --screen names\n"
    "                 with -i added (LINK-1 ... LINK-N)\n"
    "  --run IMAGE    run IMAGE here: device 0 on standard input and output;\n"
    "                 a run-time error names its source line when the\n"
    "                 compiler's line map (IMAGE with .map) lies beside it\n"
    "  --profile      after the run, print on standard error the instructions\n"
    "                 run, the 20 busiest lines and the SUBs and FUNCTIONs\n"
    "  --profile-out FILE  write the same counts to FILE in the callgrind format\n"
    "  --debug IMAGE  debug IMAGE on this terminal (break, run, step, next,\n"
    "                 print, backtrace, watch...; help lists them)\n"
    "  --dap          a debug adapter for editors on standard input and output\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

// The options that take the next argument as their value; one given last
// lacks it, any other option given last is unknown.
bool takes_value(const std::string& option) {
  // The list decides only the wording of a complaint: `vboard --seed` ends with "missing value for
  // --seed", `vboard --sed` with "unknown option --sed". run() compares the names by itself, so a
  // name listed only here is still refused when a value follows it.
  for (const char* name : {"-b", "--link", "--flash", "--trace", "--screen", "--seed", "--boards", "--run", "--profile-out", "--debug", "--fault"})
    if (option == name) return true;
  return false;
}

// Sets the model and the name together, or leaves both as they were and returns false. Two names
// share each model, so afterwards only board_name tells za from ka, or zp from kp.
bool parse_board(const std::string& name, BoardSettings& settings) {
  if (name == "za" || name == "ka") settings.model = avr_board();
  else if (name == "zp" || name == "kp") settings.model = pic_board();
  else return false;
  settings.board_name = name;
  return true;
}

// A whole decimal number from 0 to 4294967295.
// A board count from 1 to BOARDS_MAX.
constexpr int BOARDS_MAX = 64;
// The digit test comes before stoi, which would otherwise throw on letters or accept a sign. "64"
// passes, "65" and "0" fail the range, "007" is too long. `count` is written even when the range
// fails, so it may be used only after a true result.
bool parse_count(const std::string& text, int& count) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  count = std::stoi(text);
  return count >= 1 && count <= BOARDS_MAX;
}

// Ten characters are the length of 4294967295, so a longer text is refused even when it only has
// leading zeros. Where unsigned long has 64 bits, 9999999999 still converts and is then turned
// down by the range test.
bool parse_seed(const std::string& text, unsigned long& seed) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  seed = std::stoul(text);
  return seed <= 0xFFFFFFFFul;
}

// A seed from the clock and the process, different in each run; told on
// standard error, so that a run worth repeating can be, with --seed N.
unsigned long seed_from_clock() {
  const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  // The process number is widened before the shift so that it cannot overflow an int. Its low 12
  // bits land in bits 20 to 31 and survive the mask, which keeps two runs started in the same tick
  // apart. The mask also keeps the number within what parse_seed() accepts, so the printed one can
  // be typed back.
  const unsigned long seed = static_cast<unsigned long>(ticks ^ (static_cast<long long>(getpid()) << 20)) & 0xFFFFFFFFul;
  std::fprintf(stderr, "vboard: random seed %lu (--seed %lu repeats this run)\n", seed, seed);
  return seed;
}

// What --profile, --profile-out, --debug and --dap ask for.
struct DebugSettings {
  // Either this or a name in profile_out makes run_on_host() take the profiling path.
  bool profile = false;
  std::string profile_out;
  std::string debug_image;
  // Wins over debug_image when both options are given.
  bool dap = false;
};

// Runs the image without a board and returns the exit status. Of the board settings only the
// screen file, the seed and the window are used here; the link, flash, trace, pace and fault
// options change nothing in this mode.
int run_on_host(const std::string& image_path, const BoardSettings& settings, const DebugSettings& debug) {
  VmOptions options;
  options.screen_png = settings.screen_png;
  options.random_seed = settings.random_seed;
  // Declared outside the `if` because options.peripherals keeps its address until the run has
  // returned.
  LiveDisplay display;
  if (settings.window) {
    std::string error;
    if (!display.open("vboard: " + std::filesystem::path(image_path).filename().string(), error)) {
      std::fprintf(stderr, "vboard: %s\n", error.c_str());
      return 1;
    }
    options.peripherals = &display;
  }
  if (debug.profile || !debug.profile_out.empty())
    return run_with_profile(image_path, options, debug.profile, debug.profile_out);
  return vm_run_file_on_host(image_path, options);
}

int usage_error(const char* complaint, const char* what) {
  std::fprintf(stderr, "vboard: %s%s\nTry 'vboard --help'.\n", complaint, what);
  return 1;
}

// Reads the whole command line first, then picks one mode: the debugger, else --run, else a board.
// -b is therefore needed only when neither of the others was asked for. --help and --version act
// as soon as they are met, and a repeated option keeps its last value.
int run(int argc, char** argv) {
  BoardSettings settings;
  std::string board, run_image;
  // 0 means that --boards was not given; parse_count() never accepts it as a count.
  int boards = 0;
  DebugSettings debug;
  for (int i = 1; i < argc; i++) {
    std::string option = argv[i];
    bool has_value = i + 1 < argc;
    // Moves the loop past the value it returns, so it may be called once per option and only when
    // has_value holds. In `vboard -b za --pace` it takes i from 1 to 2, and the loop goes on at
    // --pace.
    auto value = [&]() { return std::string(argv[++i]); };
    if (option == "--help" || option == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (option == "--version") {
      std::printf("vboard %s\n", ZORV_VERSION);
      return 0;
    } else if (option == "--pace") {
      settings.pace = true;
    } else if (option == "--window") {
      settings.window = true;
    } else if (option == "--profile") {
      debug.profile = true;
    } else if (option == "--dap") {
      debug.dap = true;
    } else if (!has_value) {
      // The options without a value were all matched above, so the branches below can call value()
      // without looking.
      return usage_error(takes_value(option) ? "missing value for " : "unknown option ", argv[i]);
    } else if (option == "-b") {
      board = value();
      if (!parse_board(board, settings)) return usage_error("unknown board ", board.c_str());
    } else if (option == "--link") {
      settings.link_path = value();
    } else if (option == "--flash") {
      settings.flash_path = value();
    } else if (option == "--trace") {
      settings.trace_path = value();
    } else if (option == "--screen") {
      settings.screen_png = value();
    } else if (option == "--seed") {
      std::string text = value();
      unsigned long seed = 0;
      if (text == "random") seed = seed_from_clock();
      else if (!parse_seed(text, seed)) return usage_error("bad seed ", text.c_str());
      settings.random_seed = random_seed_for(seed);
    } else if (option == "--boards") {
      std::string text = value();
      if (!parse_count(text, boards)) return usage_error("bad board count ", text.c_str());
    } else if (option == "--run") {
      run_image = value();
    } else if (option == "--profile-out") {
      debug.profile_out = value();
    } else if (option == "--debug") {
      debug.debug_image = value();
    } else if (option == "--fault") {
      std::string name = value();
      if (!parse_fault(name, settings.fault)) return usage_error("unknown fault ", name.c_str());
    } else {
      return usage_error("unknown option ", argv[i]);
    }
  }
  // Checked before a mode is chosen, so a window without a display ends here even if the other
  // options contradict each other.
  if (settings.window) {
    Status display = LiveDisplay::display_available();
    if (!display) {
      std::fprintf(stderr, "vboard: %s\n", display.reason().c_str());
      return 1;
    }
  }
  // Only the seed is handed to the debugger; --window and --screen have no effect on it.
  if (!debug.debug_image.empty() || debug.dap) {
    if (boards > 0) return usage_error("the debugger runs one image, not on ", "--boards");
    VmOptions options;
    options.random_seed = settings.random_seed;
    return debug.dap ? run_debug_adapter(options) : run_terminal_debugger(debug.debug_image, options);
  }
  if (!run_image.empty()) {
    if (boards > 0) return usage_error("--run runs one image, not on ", "--boards");
    return run_on_host(run_image, settings, debug);
  }
  if (board.empty()) return usage_error("a board is needed: ", "-b za|zp|ka|kp");
  if (boards > 0) {
    if (settings.window) return usage_error("--window shows one board, not ", "--boards");
    return run_boards(settings, boards);
  }
  return run_board(settings);
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  return checked_exit_status(run(argc, argv), "vboard: ");
}
