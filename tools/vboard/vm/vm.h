// The virtual board's bytecode machine: loads a ".bai" image and runs it.
// It reads the image format on its own (it shares no code with the compiler),
// so running compiled programs checks the compiler independently.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

class LineMap;

// What a running program talks to: device 0 is the console line (serial line
// on the board, standard input and output on the host), device 1 the display.
class VmConsole {
 public:
  virtual ~VmConsole() = default;
  // Blocks until a byte arrives; -1 when the input has ended. A console that
  // cannot wait in place throws VmNotYet instead of blocking.
  virtual int read_byte() = 0;
  virtual void write_byte(int device, uint8_t byte) = 0;
  // The descriptor read_byte reads, so that a wait for input can watch it
  // too; -1 when there is none to watch.
  virtual int input_fd() const { return -1; }
};

// Thrown by a console's read_byte or the peripherals' wait_vsync when they
// cannot wait in place (a web page's worker must return to its event loop to
// hear of keys and frames): Machine::resume returns PAUSED at the instruction
// that asked, and resuming runs that instruction again, an INPUT going on
// with the line read so far.
class VmNotYet {};

class Screen;

// The board's display, gamepad and speaker as a person sees and plays them
// (vboard --window). Without them a program runs as fast as it can: no
// vertical blank to wait for, nothing pressed, no sound.
class VmPeripherals {
 public:
  virtual ~VmPeripherals() = default;
  // Called every few thousand instructions: shows the screen when a frame is
  // due and takes the window's events. False once the window was closed.
  virtual bool keep_running(const Screen& screen) = 0;
  // Shows the screen and waits for the next frame tick; false once closed.
  // May throw VmNotYet (see there).
  virtual bool wait_vsync(const Screen& screen) = 0;
  // Waits until `fd` has input (or a signal came), keeping the window alive; false once closed.
  virtual bool wait_for_input(int fd, const Screen& screen) = 0;
  // The buttons held on gamepad `pad`, one bit each.
  virtual int gamepad(int pad) = 0;
  // Plays a tone of `frequency` Hz until the next call; 0 is silence.
  virtual void sound(int frequency) = 0;
  // The program ended (or was stopped): its last picture stays on show.
  virtual void program_ended(const Screen& screen) = 0;
  // Then keeps showing that picture until the window is closed or
  // `stop_request` (when given) turns nonzero.
  virtual void linger(const volatile std::sig_atomic_t* stop_request) = 0;
  // Why the person stopped the program (such as "the window was closed"),
  // told in place of the run-time error "interrupted"; "" when they did not.
  virtual std::string stop_reason() const { return ""; }
};

// Told about every instruction before it runs, when VmOptions::observer is set
// (debuggers and profilers). The machine then runs a loop of its own that calls
// it; the fast loop is the same whether or not an observer exists.
class VmObserver {
 public:
  virtual ~VmObserver() = default;
  // Before the instruction at code address `pc` runs; false pauses the machine
  // there. Machine::resume then runs that instruction without asking again.
  virtual bool before_instruction(size_t pc) = 0;
  // A CALL entered user code at `entry`; a return left the innermost routine.
  virtual void entered(size_t entry) { (void)entry; }
  virtual void returned() {}
};

struct VmOptions {
  std::string screen_png;  // when not empty, the frame buffer is written here at the end
  // On a board, device 0 is a serial line to a terminal: input is echoed (with
  // backspace handling) and lines end with CR LF. A host run sets this: the
  // user's terminal echoes for itself, and lines end with LF.
  bool host_console = false;
  // When this turns nonzero (set from a signal handler), the program stops
  // with the run-time error "interrupted", and the screen is still written.
  const volatile std::sig_atomic_t* stop_request = nullptr;
  // When set, run-time errors name the source file and line of the failing instruction.
  const LineMap* line_map = nullptr;
  // Where RND starts; a board has no clock to seed it from, so every run starts
  // the same way unless `vboard --seed` says otherwise.
  unsigned random_seed = DEFAULT_RANDOM_SEED;
  static constexpr unsigned DEFAULT_RANDOM_SEED = 0x2545F491u;
  // The live display, gamepad and speaker, when vboard shows them; closing
  // its window stops the program like a stop request.
  VmPeripherals* peripherals = nullptr;
  // When not 0, the program stops with the run-time error "instruction limit"
  // after about this many instructions (a fuzzer's bound on endless programs).
  uint64_t instruction_limit = 0;
  // Told about every instruction, call and return (see VmObserver).
  VmObserver* observer = nullptr;
  // When this turns true (from any thread), the program pauses at the next
  // taken branch after the loop's next look (every few thousand
  // instructions): resume returns PAUSED, and going on runs from there. A
  // debugger runs the fast loop this way when it has nothing to stop for.
  const std::atomic<bool>* pause_request = nullptr;
};

// The RND state for `vboard --seed N`: never 0, where the generator would stay.
unsigned random_seed_for(unsigned long number);

// Runs the image (trailing bytes after the sections, such as flash padding, are ignored).
// Returns 0 when the program ended with HALT; 1 when the image was refused or a
// run-time error stopped it, with a one-line message in `error`.
int vm_run_image(const std::vector<uint8_t>& image, VmConsole& console, const VmOptions& options,
                 std::string& error);

// `vboard --run IMAGE`: runs an image file with device 0 on standard input and
// output and device 1 on standard output. Returns the process exit status:
// 0 after HALT, 1 after a refused image or a run-time error (its message on
// standard error; with the source line when the compiler's line map lies
// beside the image and was made for it). SIGINT and SIGTERM stop the program as a run-time error
// "interrupted", so a program that never ends still leaves its screen.
// POSIX only (host_run.cpp), as vboard is.
int vm_run_file_on_host(const std::string& image_path, const VmOptions& options);
