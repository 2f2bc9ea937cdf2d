// vboard --debug: a line-command debugger in the manner most users know,
// with the short forms they type (b, r, c, s, n, p, bt, q).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#include "debugger.h"
#include "session.h"

namespace {

// Ctrl-C pauses the running program; the handler can reach the session only through this.
std::atomic<Session*> interrupted_session{nullptr};

// The session pointer is set only while go runs the program, so Ctrl-C at the prompt finds null
// and does nothing. The handler leaves all printing to go, since stdio must not be used in a
// signal handler.
void pause_on_signal(int) {
  if (Session* session = interrupted_session.load()) session->interrupt();
}

// One byte at a time, unbuffered: the program's INPUT reads the same descriptor.
bool read_byte(uint8_t& byte) {
  // The Ctrl-C handler is installed without SA_RESTART, so a signal can end read with EINTR;
  // reading again keeps that from being taken for the end of input. Zero bytes or another error
  // gives false.
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Joins the program's console to stdin and stdout, which the debugger's own prompt shares, so both
// flush stdout before they wait for input.
class TerminalConsole : public VmConsole {
 public:
  int read_byte() override {
    // Text without a newline, such as a question the program asks, may still sit in the buffer; it
    // must show before the read blocks.
    std::fflush(stdout);
    uint8_t byte;
    // The leading :: is needed, since a plain read_byte would name this method. Bytes come back as
    // 0 to 255, which leaves -1 free to mark the end of input.
    return ::read_byte(byte) ? byte : -1;
  }
  void write_byte(int, uint8_t byte) override {
    std::putchar(byte);
    // A whole line shows at once; part of a line waits for read_byte or for the flush in go after
    // the stop.
    if (byte == '\n') std::fflush(stdout);
  }
};

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  // Blank text must leave here, because substr throws when its start is npos. Otherwise both ends
  // count: in "  A(3) " first is 2 and the last is 5, which gives 4 characters.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A command line goes from loop through commands_ to a do_ method. Those that move the program end
// in go, which waits for the stop and reports it; the rest work on session_ or program_ without
// running it.
class TerminalDebugger {
 public:
  TerminalDebugger(const LoadedProgram& program, const VmOptions& options)
      : program_(program), session_(program, console_, options) {
    // The lambdas hold this, so a copy of the debugger would have commands that act on the
    // original object.
    commands_ = {
        {"break", [this](const std::string& a) { do_break(a); }},
        {"delete", [this](const std::string& a) { do_delete(a); }},
        {"info", [this](const std::string& a) { do_info(a); }},
        {"run", [this](const std::string&) { do_run(); }},
        {"continue", [this](const std::string&) { do_go(Motion::CONTINUE); }},
        {"step", [this](const std::string&) { do_go(Motion::STEP); }},
        {"next", [this](const std::string&) { do_go(Motion::NEXT); }},
        {"finish", [this](const std::string&) { do_finish(); }},
        {"print", [this](const std::string& a) { do_print(a); }},
        {"set", [this](const std::string& a) { do_set(a); }},
        {"backtrace", [this](const std::string&) { do_backtrace(); }},
        {"watch", [this](const std::string& a) { do_watch(a); }},
        {"list", [this](const std::string& a) { do_list(a); }},
        {"help", [this](const std::string&) { do_help(); }},
    };
    shorts_ = {{"b", "break"}, {"d", "delete"}, {"i", "info"},      {"r", "run"},   {"c", "continue"},
               {"s", "step"},  {"n", "next"},   {"p", "print"},     {"bt", "backtrace"}, {"where", "backtrace"},
               {"l", "list"},  {"h", "help"},   {"fin", "finish"}};
  }

  // Returns 0 both at quit and at the end of input; the program's own exit status is printed by go
  // and not passed on.
  int loop() {
    std::printf("Debugging %s. Type help for the commands.\n", program_.path().c_str());
    if (!program_.line_map())
      std::printf("%s; stops and breakpoints by code address only (break *ADDRESS).\n",
                  program_.line_map_note().c_str());
    if (!program_.symbols()) std::printf("%s; variables and routines have no names.\n", program_.symbol_map_note().c_str());
    std::string line;
    while (prompt(line)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      // An empty line brings back the command without its argument: after "list 20" it means a
      // bare list, which goes on from list_next_.
      if (word.empty()) word = last_command_;
      if (word.empty()) continue;
      if (shorts_.count(word)) word = shorts_[word];
      if (word == "quit" || word == "q") return 0;
      auto command = commands_.find(word);
      if (command == commands_.end()) {
        std::printf("Undefined command: \"%s\". Try \"help\".\n", word.c_str());
        continue;
      }
      std::string rest;
      std::getline(words, rest);
      // Any other known command clears this, so an empty line after print does nothing. An unknown
      // word has already gone back to the prompt and leaves the old value in place.
      last_command_ = word == "step" || word == "next" || word == "continue" || word == "list" ? word : "";
      command->second(trimmed(rest));
    }
    return 0;
  }

 private:
  bool prompt(std::string& line) {
    std::fputs("(vboard) ", stdout);
    std::fflush(stdout);
    line.clear();
    uint8_t byte;
    while (read_byte(byte)) {
      if (byte == '\n') return true;
      line += static_cast<char>(byte);
    }
    std::fputs("\n", stdout);
    // At the end of input, a last line without a newline still counts as a command; the next call
    // finds nothing to read and ends the loop.
    return !line.empty();
  }

  // The file a bare LINE means: where the program stands, else the main file.
  std::string current_file() const {
    // Frames run from the innermost outwards, so a stop in code without line information takes the
    // file of the nearest caller that has it.
    if (session_.started())
      for (const FrameInfo& frame : session_.frames())
        if (frame.line) return frame.line->file;
    const SymbolMap* symbols = program_.symbols();
    if (symbols && !symbols->files().empty()) return symbols->files()[0];
    const SourceLine* entry = program_.line_at(program_.image().entry);
    return entry ? entry->file : "";
  }

  std::string place(const FrameInfo& frame) const {
    if (!frame.line) return frame.routine + " at " + code_address(frame.frame.pc);
    return frame.routine + " at " + frame.line->file + ":" + std::to_string(frame.line->line);
  }

  void show_location() {
    const std::vector<FrameInfo> frames = session_.frames();
    if (frames.empty()) return;
    std::printf("%s\n", place(frames[0]).c_str());
    if (const SourceLine* line = frames[0].line) {
      std::printf("%d\t%s\n", line->line, program_.source_text(line->file, line->line).c_str());
      list_file_ = line->file;
      list_next_ = line->line - 5;
    }
  }

  // From run until the end is reported: after a run-time error the program
  // can still be looked at.
  bool need_running() {
    if (alive_) return true;
    std::printf("The program is not being run.\n");
    return false;
  }

  // Blocks until the program stops, then prints the reason and, unless it has exited, the place.
  // It is the one way the commands run the program, so Ctrl-C and alive_ are handled here alone.
  void go(Motion motion) {
    std::fflush(stdout);
    interrupted_session.store(&session_);
    const Stop stop = session_.go(motion);
    interrupted_session.store(nullptr);
    std::fflush(stdout);
    switch (stop.reason) {
      case StopReason::BREAKPOINT: std::printf("\nBreakpoint %d, ", stop.breakpoint); break;
      case StopReason::PAUSE: std::printf("\nProgram paused.\n"); break;
      case StopReason::WATCH: std::printf("\n%s\n", stop.text.c_str()); break;
      case StopReason::EXCEPTION: std::printf("\nProgram stopped: %s\n", stop.text.c_str()); break;
      case StopReason::EXITED:
        // Only an exit clears alive_; after an exception it stays set, so print and backtrace
        // still work. The return skips show_location, as an ended program has no current line.
        alive_ = false;
        if (stop.exit_status == 0) std::printf("Program exited normally.\n");
        else std::printf("Program exited with status %d.\n", stop.exit_status);
        return;
      default: break;
    }
    show_location();
  }

  void do_run() {
    if (alive_) std::printf("Starting the program again.\n");
    session_.start();
    // Must be set before go, which clears it if the program runs to its end; set afterwards, an
    // ended program would seem to be running.
    alive_ = true;
    go(Motion::CONTINUE);
  }

  void do_go(Motion motion) {
    if (need_running()) go(motion);
  }

  void do_finish() {
    if (!need_running()) return;
    const std::vector<FrameInfo> frames = session_.frames();
    // The main code is the outermost frame, so with fewer than two frames there is no caller to
    // return to.
    if (frames.size() < 2) return (void)std::printf("\"finish\" is not meaningful in the main code.\n");
    std::printf("Run till exit from %s\n", place(frames[0]).c_str());
    go(Motion::FINISH);
  }

  void do_break(const std::string& where) {
    Breakpoint added;
    // A bare break means the current place. current_file matters only for a plain line number, as
    // current_line already gives the file or an address.
    const Status status = session_.add_breakpoint(where.empty() ? current_line() : where, current_file(), added);
    if (!status) return (void)std::printf("%s\n", status.reason().c_str());
    std::printf("Breakpoint %d at %s\n", added.number, describe(added).c_str());
  }

  std::string current_line() const {
    const std::vector<FrameInfo> frames = session_.started() ? session_.frames() : std::vector<FrameInfo>();
    // Without a source line the place is given in the *ADDRESS form; before the program is started
    // that is code address 0.
    if (frames.empty() || !frames[0].line) return "*" + code_address(frames.empty() ? 0 : frames[0].frame.pc);
    return frames[0].line->file + ":" + std::to_string(frames[0].line->line);
  }

  std::string describe(const Breakpoint& breakpoint) const {
    std::string text = breakpoint.function.empty() ? "" : breakpoint.function + ", ";
    if (breakpoint.line.line) text += breakpoint.line.file + ":" + std::to_string(breakpoint.line.line) + " ";
    return text + "(code " + code_address(breakpoint.addresses.front()) + ")";
  }

  void do_delete(const std::string& argument) {
    // Without numbers, the first breakpoint is deleted until none is left; walking the list while
    // deleting from it would not be sound.
    if (argument.empty()) {
      while (!session_.breakpoints().empty()) session_.delete_breakpoint(session_.breakpoints().front().number);
      return;
    }
    std::istringstream numbers(argument);
    int number;
    // Takes several numbers, as in "delete 2 5", and ends at the first word that is not one. An
    // unknown number is reported and the rest are still tried.
    while (numbers >> number)
      if (!session_.delete_breakpoint(number)) std::printf("No breakpoint number %d.\n", number);
  }

  void do_info(const std::string& what) {
    if (what == "breakpoints" || what == "b" || what == "break") {
      if (session_.breakpoints().empty()) return (void)std::printf("No breakpoints.\n");
      std::printf("Num  Where\n");
      for (const Breakpoint& breakpoint : session_.breakpoints())
        std::printf("%-4d %s\n", breakpoint.number, describe(breakpoint).c_str());
    } else if (what == "locals" || what == "globals") {
      if (!need_running()) return;
      const std::vector<FrameInfo> frames = session_.frames();
      const std::vector<VariableValue> values =
          what == "globals" ? session_.inspector().globals() : session_.inspector().locals(frames[0]);
      if (values.empty()) std::printf(what == "globals" ? "No globals.\n" : "No locals.\n");
      for (const VariableValue& value : values) std::printf("%s = %s\n", value.name.c_str(), value.value.c_str());
    } else {
      std::printf("info breakpoints, info locals or info globals\n");
    }
  }

  void do_print(const std::string& expression) {
    if (!need_running()) return;
    VariableValue value;
    // Names are looked up from the innermost frame, where the program stands; backtrace does not
    // select another one.
    const Status status = session_.inspector().evaluate(expression, session_.frames()[0], value);
    if (!status) return (void)std::printf("%s\n", status.reason().c_str());
    std::printf("%s = %s\n", value.name.c_str(), value.value.c_str());
  }

  void do_set(const std::string& argument) {
    std::istringstream words(argument);
    std::string word;
    words >> word;
    if (word != "var" && word != "variable") return (void)std::printf("set var NAME = VALUE\n");
    std::string rest;
    std::getline(words, rest);
    // The first equals sign divides name from value, so a string value may hold more of them. For
    // "var A(2) = 5" the parts are " A(2) " and " 5", passed on with their spaces.
    const size_t equals = rest.find('=');
    if (equals == std::string::npos) return (void)std::printf("set var NAME = VALUE\n");
    if (!need_running()) return;
    const Status status =
        session_.inspector().assign(rest.substr(0, equals), rest.substr(equals + 1), session_.frames()[0]);
    if (!status) std::printf("%s\n", status.reason().c_str());
  }

  void do_backtrace() {
    if (!need_running()) return;
    const std::vector<FrameInfo> frames = session_.frames();
    for (size_t i = 0; i < frames.size(); i++) std::printf("#%zu  %s\n", i, place(frames[i]).c_str());
  }

  void do_watch(const std::string& expression) {
    if (!need_running()) return;
    int number = 0;
    // The number is filled in by add_watch and printed only when it succeeds.
    const Status status = session_.add_watch(expression, 0, number);
    if (!status) return (void)std::printf("%s\n", status.reason().c_str());
    std::printf("Watchpoint %d: %s\n", number, expression.c_str());
  }

  void do_list(const std::string& argument) {
    if (!argument.empty()) {
      // The last colon is the divider, so a file path may itself contain colons. Without one, the
      // whole argument is the line number and the current file is meant.
      const size_t colon = argument.rfind(':');
      const std::string file = colon == std::string::npos ? current_file() : argument.substr(0, colon);
      list_file_ = program_.map_file_named(file);
      // "list 30" starts at 25 and shows up to 34, with the wanted line near the middle.
      list_next_ = std::atoi(argument.substr(colon == std::string::npos ? 0 : colon + 1).c_str()) - 5;
    } else if (list_file_.empty()) {
      list_file_ = current_file();
      const SourceLine* entry = program_.line_at(program_.image().entry);
      list_next_ = entry ? entry->line - 5 : 1;
    }
    const int count = program_.source_line_count(list_file_);
    if (count == 0) return (void)std::printf("No source to list.\n");
    if (list_next_ < 1) list_next_ = 1;
    // Reached by listing on past the end: a file of 12 lines shows 1 to 10, then 11 and 12, and
    // the third list finds 21 here.
    if (list_next_ > count) return (void)std::printf("Line number %d out of range; %s has %d lines.\n", list_next_,
                                                     list_file_.c_str(), count);
    for (int line = list_next_; line < list_next_ + 10 && line <= count; line++)
      std::printf("%d\t%s\n", line, program_.source_text(list_file_, line).c_str());
    list_next_ += 10;
  }

  void do_help() {
    std::printf(
        "break (b) FILE:LINE | LINE | NAME | *ADDRESS   stop there; delete N; info breakpoints\n"
        "run (r)                 start the program\n"
        "continue (c)            go on to the next stop\n"
        "step (s)                the next line, into SUB and FUNCTION calls\n"
        "next (n)                the next line, over calls\n"
        "finish                  until the current SUB or FUNCTION returns\n"
        "print (p) NAME | A(3) | M(1, 2)   a variable or an element\n"
        "set var NAME = VALUE    change a variable (a STRING takes \"text\")\n"
        "backtrace (bt)          the calls that led here\n"
        "info locals, info globals\n"
        "watch NAME              stop when its value changes\n"
        "list (l) [[FILE:]LINE]  the source around the current line\n"
        "quit (q)\n"
        "Ctrl-C pauses the running program. An empty line repeats step, next, continue or list.\n");
  }

  const LoadedProgram& program_;
  // Must stay above session_, which is constructed with it: members are built in the order of
  // declaration and destroyed in reverse.
  TerminalConsole console_;
  Session session_;
  std::map<std::string, std::function<void(const std::string&)>> commands_;
  std::map<std::string, std::string> shorts_;
  // True from run until the program's exit is reported; need_running tests it for the commands
  // that look at or move the program.
  bool alive_ = false;
  // The full name of a command that an empty line may repeat, or empty when there is none.
  std::string last_command_;
  std::string list_file_;
  // The first line of the next bare list. It may be below 1 or past the end between commands;
  // do_list checks it before use.
  int list_next_ = 1;
};

}  // namespace

// Gives 1 when the image cannot be loaded, before any signal handling is changed, and otherwise
// what loop returns.
int run_terminal_debugger(const std::string& image_path, const VmOptions& options) {
  LoadedProgram program;
  const Status loaded = program.load(image_path);
  if (!loaded) {
    std::fprintf(stderr, "vboard: %s\n", loaded.reason().c_str());
    return 1;
  }
  VmOptions debug_options = options;
  debug_options.host_console = true;
  // The empty braces zero sa_flags, so SA_RESTART is off. The caller's own SIGINT action is kept
  // in previous and put back after the loop.
  struct sigaction action {}, previous {};
  action.sa_handler = pause_on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
  // Holds a reference to program, which therefore has to be declared earlier and outlive it.
  TerminalDebugger debugger(program, debug_options);
  const int status = debugger.loop();
  sigaction(SIGINT, &previous, nullptr);
  return status;
}
