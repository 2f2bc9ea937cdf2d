// vboard --debug on a real pseudo-terminal, vboard --dap through a scripted
// client on pipes, and the profile of vboard --run read by callgrind_annotate.
// The programs are compiled by zorvbasic, which writes the line and symbol maps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "process.h"

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;
// A limit for waits, not a pause: they return as soon as the awaited thing arrives, so only a
// failing test takes this long.
constexpr int WAIT_MS = testsupport::PATIENCE_MS;

// The tests name lines of this text, counted from 1, so a line added or removed shifts their
// breakpoints and expected stops. The loop stores 1, 2, 6 and 24 in counts(1) to counts(4), which
// makes total 33; the number read by INPUT then decides between a quotient and a division by zero.
const char* const MAIN_BAS =
    "OPTION target = \"kvx\"\n"
    "INCLUDE \"lib.bas\"\n"
    "DIM counts(5)\n"
    "DIM grid(3, 2)\n"
    "name$ = \"zorv\"\n"
    "total = 0\n"
    "FOR i = 1 TO 4\n"
    "  counts(i) = FACT(i)\n"
    "  total = total + counts(i)\n"
    "NEXT i\n"
    "grid(1, 1) = 7\n"
    "TALLY(total)\n"
    "PRINT \"total \"; total\n"
    "INPUT \"number\"; n\n"
    "PRINT 100 / n\n";

const char* const LIB_BAS =
    "DEF FACT(n)\n"
    "  FACT = 1\n"
    "  FOR k = 2 TO n\n"
    "    FACT = FACT * k\n"
    "  NEXT k\n"
    "END DEF\n"
    "\n"
    "SUB DOWN(n)\n"
    "  IF n > 0 THEN DOWN(n - 1)\n"
    "  depth = n\n"
    "END SUB\n"
    "\n"
    "SUB TALLY(x)\n"
    "  twice = x * 2\n"
    "  PRINT \"tally \"; twice\n"
    "  DOWN(2)\n"
    "END SUB\n";

// Runs until stopped from outside: a pause, a breakpoint set while it runs.
const char* const ENDLESS_BAS =
    "OPTION target = \"kvx\"\n"
    "PRINT \"started\"\n"
    "count = 0\n"
    "DO\n"
    "  count = count + 1\n"
    "LOOP\n";

// The program's folder with its image and maps, compiled by zorvbasic.
class CompiledProgram {
 public:
  // Compiles from inside the folder with a relative name, so that messages and maps speak of
  // main.bas and not of a temporary path. A failed compilation is reported but does not end the
  // test, since gtest's ASSERT macros cannot be used in a constructor.
  CompiledProgram(const std::string& main_source, const std::string& lib_source = "") {
    dir_.write("main.bas", main_source);
    if (!lib_source.empty()) dir_.write("lib.bas", lib_source);
    testsupport::RunOptions in_dir;
    in_dir.working_dir = dir_.path();
    const auto compiled = testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-c", "main.bas"}, in_dir);
    EXPECT_EQ(compiled.exit_status, 0) << compiled.out << compiled.err;
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
};

// vboard on a pseudo-terminal of its own, as a user's terminal runs it:
// echo, line ends and Ctrl-C as the terminal driver makes them.
class Terminal {
 public:
  // forkpty makes the new terminal the child's controlling terminal and its three standard
  // streams. The child only changes folder and executes; 126 and 127 come back as its exit status
  // when one of these fails. execv searches no PATH, so argv[0] has to be a path.
  Terminal(const std::vector<std::string>& argv, const std::string& dir) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  // Ends vboard even when a test gave up halfway. wait_exit() sets pid_ to -1 once it has reaped
  // the child, so a number the system may have given to another process is never signalled here.
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  void type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // Everything up to and including `text` (which must come), the rest kept for the next wait.
  std::string wait_for(const std::string& text) {
    // One deadline covers the whole wait, so output that keeps trickling in cannot extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    // Output left over from an earlier read is searched first, so text that has already arrived
    // needs no further read.
    while (seen_.find(text) == std::string::npos) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      pollfd fd = {master_, POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, left) <= 0) break;
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      seen_.append(buffer, static_cast<size_t>(got));
    }
    const size_t at = seen_.find(text);
    EXPECT_NE(at, std::string::npos) << "waited for \"" << text << "\" on the terminal; it showed:\n" << seen_;
    // Hands over everything and empties seen_, so that after a failure the next wait does not
    // match old output.
    if (at == std::string::npos) return std::exchange(seen_, "");
    // With "ok (vboard) next" in seen_ and "(vboard) " awaited, "ok (vboard) " is returned and
    // "next" stays for the following wait.
    std::string before = seen_.substr(0, at + text.size());
    seen_.erase(0, at + text.size());
    return before;
  }
  // Gives the exit status, or -1 when a signal ended vboard or the time ran out. The terminal is
  // read and its output thrown away meanwhile, because a child blocked on a full terminal buffer
  // would never exit.
  int wait_exit() {
    int status = 0;
    for (auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS); Clock::now() < deadline;) {
      // The comma expression marks the child as reaped before the status is returned.
      if (waitpid(pid_, &status, WNOHANG) == pid_) return pid_ = -1, WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pollfd fd = {master_, POLLIN, 0};
      char buffer[4096];
      if (poll(&fd, 1, 100) > 0 && read(master_, buffer, sizeof buffer) <= 0) continue;
    }
    ADD_FAILURE() << "waited for vboard to end";
    return -1;
  }

 private:
  int master_ = -1;
  int pid_ = -1;
  // Output read from the terminal that no wait has returned yet.
  std::string seen_;
};

// A command typed at the prompt and what its answer must hold, in order.
struct Exchange {
  std::string command;
  // The last text is special: the answer is cut off at its first appearance, so it must not occur
  // before the others. Usually it is the prompt; what follows it is left for the next exchange.
  std::vector<std::string> expected;
};

void converse(Terminal& terminal, const std::vector<Exchange>& script) {
  for (const Exchange& exchange : script) {
    terminal.type(exchange.command + "\n");
    // The answer ends at the next prompt (a program's INPUT prompt stands in for it).
    const std::string answer = terminal.wait_for(exchange.expected.empty() ? "(vboard) " : exchange.expected.back());
    // Each text is looked for behind the end of the one before, so "New value" ahead of "Old
    // value" would fail. A text that is not found leaves the position alone, and the remaining
    // ones are still checked.
    size_t from = 0;
    for (const std::string& text : exchange.expected) {
      const size_t at = answer.find(text, from);
      EXPECT_NE(at, std::string::npos) << "after \"" << exchange.command << "\" expected \"" << text << "\" in:\n"
                                       << answer;
      if (at != std::string::npos) from = at + text.size();
    }
  }
}

TEST(Debugger, StopsStepsAndShowsVariablesInTheProgramsOwnTerms) {
  CompiledProgram program(MAIN_BAS, LIB_BAS);
  Terminal terminal({VBOARD_PATH, "--debug", "main.bai"}, program.path());
  // The first prompt is taken here; otherwise the first command would mistake it for the end of
  // its own answer.
  terminal.wait_for("(vboard) ");
  converse(terminal, {
      {"b lib.bas:10", {"Breakpoint 1 at lib.bas:10", "(vboard) "}},
      {"break tally", {"Breakpoint 2 at TALLY, lib.bas:13", "(vboard) "}},
      {"info breakpoints", {"1    lib.bas:10", "2    TALLY, lib.bas:13", "(vboard) "}},
      {"r", {"Breakpoint 2, TALLY at lib.bas:13", "13\tSUB TALLY(x)", "(vboard) "}},
      {"p x", {"x = 33", "(vboard) "}},
      {"print total", {"total = 33", "(vboard) "}},
      {"p counts", {"counts = {0, 1, 2, 6, 24}", "(vboard) "}},
      {"p counts(3)", {"counts(3) = 6", "(vboard) "}},
      {"p grid(1, 1)", {"grid(1, 1) = 7", "(vboard) "}},
      {"p counts(5)", {"index out of range", "(vboard) "}},
      {"p name$", {"name$ = \"zorv\"", "(vboard) "}},
      {"set var name$ = \"board\"", {"(vboard) "}},
      {"p name$", {"name$ = \"board\"", "(vboard) "}},
      {"set var x = 40", {"(vboard) "}},
      {"c", {"tally 80", "Breakpoint 1, DOWN at lib.bas:10", "10\t  depth = n", "(vboard) "}},
      {"bt", {"#0  DOWN at lib.bas:10", "#1  DOWN at lib.bas:9", "#2  DOWN at lib.bas:9", "#3  TALLY at lib.bas:16",
              "#4  main at main.bas:12", "(vboard) "}},
      {"info locals", {"n = 0", "depth = ", "(vboard) "}},
      {"delete 1", {"(vboard) "}},
      {"finish", {"Run till exit from DOWN at lib.bas:10", "DOWN at lib.bas:10", "(vboard) "}},
      {"p n", {"n = 1", "(vboard) "}},
      {"next", {"DOWN at lib.bas:11", "11\tEND SUB", "(vboard) "}},
      {"n", {"DOWN at lib.bas:10", "(vboard) "}},
      {"p n", {"n = 2", "(vboard) "}},
      {"s", {"DOWN at lib.bas:11", "(vboard) "}},
      {"step", {"TALLY at lib.bas:17", "(vboard) "}},
      {"s", {"main at main.bas:13", "13\tPRINT \"total \"; total", "(vboard) "}},
      {"list", {"12\tTALLY(total)", "13\tPRINT", "15\tPRINT 100 / n", "(vboard) "}},
      {"info globals", {"counts = {0, 1, 2, 6, 24}", "name$ = \"board\"", "total = 33", "(vboard) "}},
      {"c", {"total 33", "number"}},
      {"0", {"Program stopped: run-time error in main.bas, line 15: division by zero", "main at main.bas:15",
             "15\tPRINT 100 / n", "(vboard) "}},
      {"p n", {"n = 0", "(vboard) "}},
      {"c", {"Program exited with status 1.", "(vboard) "}},
  });
  terminal.type("quit\n");
  // The debugger itself ends with 0, although the program it ran ended with 1.
  EXPECT_EQ(terminal.wait_exit(), 0);
}

TEST(Debugger, StepsIntoAFunctionAndWatchesAVariable) {
  CompiledProgram program(MAIN_BAS, LIB_BAS);
  Terminal terminal({VBOARD_PATH, "--debug", "main.bai"}, program.path());
  terminal.wait_for("(vboard) ");
  converse(terminal, {
      {"break 8", {"Breakpoint 1 at main.bas:8", "(vboard) "}},
      {"run", {"Breakpoint 1, main at main.bas:8", "8\t  counts(i) = FACT(i)", "(vboard) "}},
      {"step", {"FACT at lib.bas:1", "1\tDEF FACT(n)", "(vboard) "}},
      {"s", {"FACT at lib.bas:2", "(vboard) "}},
      {"s", {"FACT at lib.bas:3", "(vboard) "}},
      {"info locals", {"FACT = 1", "n = 1", "(vboard) "}},
      {"bt", {"#0  FACT at lib.bas:3", "#1  main at main.bas:8", "(vboard) "}},
      {"finish", {"Run till exit from FACT at lib.bas:3", "main at main.bas:8", "(vboard) "}},
      {"next", {"main at main.bas:9", "(vboard) "}},
      {"watch total", {"Watchpoint 2: total", "(vboard) "}},
      {"delete 1", {"(vboard) "}},
      {"c", {"Watchpoint 2: total", "Old value = 0", "New value = 1", "main at main.bas:10", "(vboard) "}},
      {"c", {"Old value = 1", "New value = 3", "(vboard) "}},
      {"delete 2", {"(vboard) "}},
      {"c", {"tally 66", "total 33", "number"}},
      {"4", {"25", "Program exited normally.", "(vboard) "}},
      {"p total", {"The program is not being run.", "(vboard) "}},
  });
}

TEST(Debugger, CtrlCPausesARunningProgram) {
  CompiledProgram program(ENDLESS_BAS);
  Terminal terminal({VBOARD_PATH, "--debug", "main.bai"}, program.path());
  terminal.wait_for("(vboard) ");
  terminal.type("run\n");
  // Waiting for the PRINT ensures that Ctrl-C reaches a running program and not one still being
  // started.
  terminal.wait_for("started");
  // The terminal driver turns this byte into SIGINT for the process group in the foreground.
  terminal.type("\x03");
  terminal.wait_for("Program paused.");
  terminal.wait_for("(vboard) ");
  converse(terminal, {{"p count", {"count = ", "(vboard) "}},
                      {"b 5", {"Breakpoint 1 at main.bas:5", "(vboard) "}},
                      {"c", {"Breakpoint 1, main at main.bas:5", "(vboard) "}}});
  terminal.type("q\n");
  EXPECT_EQ(terminal.wait_exit(), 0);
}

TEST(Debugger, WithoutMapsSaysSoAndOffersCodeAddresses) {
  CompiledProgram program(MAIN_BAS, LIB_BAS);
  // The maps are deleted after compiling, which leaves an image that is complete but has no names
  // or lines to show.
  std::remove(program.file("main.map").c_str());
  std::remove(program.file("main.sym").c_str());
  Terminal terminal({VBOARD_PATH, "--debug", "main.bai"}, program.path());
  terminal.wait_for("no line map");
  terminal.wait_for("no symbol map");
  terminal.wait_for("(vboard) ");
  // Places by line or name are refused, but a code address still works. Address 0 belongs to a
  // routine that main calls, which is why the breakpoint is hit with two frames on the stack.
  converse(terminal, {
      {"b lib.bas:10", {"no line map: break at a code address", "(vboard) "}},
      {"b tally", {"no symbol map", "(vboard) "}},
      {"b *0", {"Breakpoint 1 at (code 0x0000)", "(vboard) "}},
      {"r", {"Breakpoint 1, routine 0x0000 at 0x0000", "(vboard) "}},
      {"bt", {"#0  routine 0x0000 at 0x0000", "#1  main at 0x", "(vboard) "}},
      {"p total", {"no symbol map", "(vboard) "}},
  });
}

TEST(Debugger, RefusesASymbolMapMadeForOtherImageBytes) {
  CompiledProgram program(MAIN_BAS, LIB_BAS);
  // The temporary stream is closed at the end of this statement, so the replaced map is complete
  // on disk before vboard starts.
  std::ofstream(program.file("main.sym")) << "zorvbasic symbol map 1\nimage 1 00000000\n";
  Terminal terminal({VBOARD_PATH, "--debug", "main.bai"}, program.path());
  terminal.wait_for("the symbol map main.sym is not used (it was made for other image bytes)");
  terminal.wait_for("(vboard) ");
  // The two maps are judged separately: the line map still resolves lib.bas:10, while the routine
  // appears by its address and variables cannot be printed.
  converse(terminal, {{"b lib.bas:10", {"Breakpoint 1 at lib.bas:10", "(vboard) "}},
                      {"r", {"Breakpoint 1, routine 0x", " at lib.bas:10", "(vboard) "}},
                      {"p n", {"no symbol map", "(vboard) "}}});
}

// A Debug Adapter Protocol client on the adapter's standard input and output.
class DapClient {
 public:
  // One pipe carries requests to the adapter and the other its answers. Standard error is left as
  // it is, so the adapter's own complaints appear in the test's output.
  DapClient() {
    int to_child[2], from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      // If the child kept this writing end, it would never see the end of its input when the
      // client closes in_.
      close(to_child[1]);
      close(from_child[0]);
      execl(VBOARD_PATH, VBOARD_PATH, "--dap", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent drops the child's ends for the same reason: with from_child[1] open here, a dead
    // adapter would not show as the end of out_, and a wait would last until its limit.
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~DapClient() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Writes one framed message, its length counted in bytes of the JSON body, and returns the
  // sequence number that response() needs. Numbers start at 1.
  int send(const std::string& command, const json& arguments = json::object()) {
    const std::string body =
        json{{"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", arguments}}.dump();
    const std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(write(in_, message.data(), message.size()), static_cast<ssize_t>(message.size()));
    return seq_;
  }
  // The response to request `seq`; the events before it are kept.
  json response(int seq) {
    return wait([seq](const json& m) { return m.value("type", "") == "response" && m.value("request_seq", 0) == seq; },
                "the response to request " + std::to_string(seq));
  }
  // Sends a request and returns its body, after checking that it succeeded.
  json request(const std::string& command, const json& arguments = json::object()) {
    // The two steps are separate so that a test expecting a refusal can call send() and response()
    // itself, without the success check below.
    const json answer = response(send(command, arguments));
    EXPECT_TRUE(answer.value("success", false)) << command << ": " << answer.dump();
    return answer.value("body", json::object());
  }
  json event(const std::string& name) {
    return wait([&name](const json& m) { return m.value("type", "") == "event" && m.value("event", "") == name; },
                "the event " + name);
  }
  json stopped(const std::string& reason) {
    // Takes the next stop whatever its reason and compares afterwards, so a wrong reason fails at
    // once instead of after a full wait.
    const json body = event("stopped").value("body", json::object());
    EXPECT_EQ(body.value("reason", ""), reason) << body.dump();
    return body;
  }
  // The PRINT output the output events carried so far.
  std::string program_output() const {
    // Goes through every message received, including those a wait has passed over, so output is
    // not lost when it arrived ahead of a response.
    std::string text;
    for (const json& m : seen_)
      if (m.value("event", "") == "output" && m["body"].value("category", "") == "stdout") text += m["body"].value("output", "");
    return text;
  }
  int wait_exit() {
    // Closing the adapter's input tells it that no more requests will come; -1 keeps the
    // destructor from closing the descriptor again.
    close(in_);
    in_ = -1;
    int status = 0;
    for (auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS); Clock::now() < deadline;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return pid_ = -1, WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      char buffer[4096];
      pollfd fd = {out_, POLLIN, 0};
      if (poll(&fd, 1, 100) > 0 && read(out_, buffer, sizeof buffer) <= 0) continue;
    }
    ADD_FAILURE() << "waited for the adapter to end";
    return -1;
  }

 private:
  template <typename Match>
  json wait(Match match, const std::string& what) {
    // Looks through the messages already received, then reads one more at a time. A match moves
    // next_ behind it, so an event that arrived before a matched response can no longer be found
    // by event(). The tests therefore ask for things in the order in which the adapter sends them.
    for (;;) {
      for (size_t i = next_; i < seen_.size(); i++)
        if (match(seen_[i])) return next_ = i + 1, seen_[i];
      json message;
      if (!read_message(message)) {
        ADD_FAILURE() << "waited for " << what << "; the adapter sent:\n" << dump_seen();
        // The empty object lets the caller go on: its value() calls yield their defaults, and the
        // checks fail without an exception.
        return json::object();
      }
      seen_.push_back(message);
    }
  }
  std::string dump_seen() const {
    std::string text;
    for (const json& m : seen_) text += m.dump() + "\n";
    return text;
  }
  // Takes one complete message from buffer_, reading more only when it holds less than that. A
  // read may bring half a message or several, and what lies behind the first stays for the next
  // call.
  bool read_message(json& message) {
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        // stoul skips the space and stops at the carriage return, so the extra text in the
        // substring does no harm. For "Content-Length: 2", the blank line and "{}", `end` is 17
        // and the message is complete at 17 + 4 + 2 = 23 bytes.
        const size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
        if (buffer_.size() >= end + 4 + length) {
          message = json::parse(buffer_.substr(end + 4, length));
          buffer_.erase(0, end + 4 + length);
          return true;
        }
      }
      pollfd fd = {out_, POLLIN, 0};
      // The limit starts anew for each read, unlike the single deadline in Terminal::wait_for().
      if (poll(&fd, 1, WAIT_MS) <= 0) return false;
      char chunk[4096];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }
  int pid_ = -1, in_ = -1, out_ = -1;
  int seq_ = 0;
  std::string buffer_;
  // Every message in order of arrival; none is removed, so a failure can show the whole exchange.
  std::vector<json> seen_;
  size_t next_ = 0;  // messages before it were matched, or passed over, by a wait
};

// Turns a stack into texts such as "TALLY:13", innermost frame first, so that one comparison
// checks depth, order, names and lines.
json frame_names(const json& stack) {
  json names = json::array();
  for (const json& frame : stack["stackFrames"])
    names.push_back(frame.value("name", "") + ":" + std::to_string(frame.value("line", 0)));
  return names;
}

json variable_named(const json& variables, const std::string& name) {
  for (const json& variable : variables["variables"])
    if (variable.value("name", "") == name) return variable;
  ADD_FAILURE() << "no variable " << name << " in " << variables.dump();
  return json::object();
}

TEST(DebugAdapter, ServesAnEditorsSessionWithInputThroughTheLaunchRequest) {
  CompiledProgram program(MAIN_BAS, LIB_BAS);
  DapClient dap;
  const json capabilities = dap.request("initialize", {{"adapterID", "zorvbasic"}});
  EXPECT_TRUE(capabilities.value("supportsConfigurationDoneRequest", false));
  EXPECT_TRUE(capabilities.value("supportsFunctionBreakpoints", false));
  // The adapter's standard input carries the protocol, so the text for INPUT travels in the launch
  // request.
  dap.request("launch", {{"program", program.file("main.bai")}, {"stopOnEntry", false}, {"input", "4\n"}});
  dap.event("initialized");
  const json lines = dap.request(
      "setBreakpoints", {{"source", {{"path", program.file("lib.bas")}}}, {"breakpoints", {{{"line", 7}}, {{"line", 10}}}}});
  ASSERT_EQ(lines["breakpoints"].size(), 2u);
  EXPECT_TRUE(lines["breakpoints"][0].value("verified", false));
  EXPECT_EQ(lines["breakpoints"][0].value("line", 0), 8);  // the blank line 7 has no code: SUB DOWN is next
  EXPECT_EQ(lines["breakpoints"][1].value("line", 0), 10);
  // The lower-case name finds TALLY, while a name the program does not have comes back unverified
  // and the request still succeeds.
  const json functions = dap.request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "tally"}}, {{"name", "nothing"}}}}});
  EXPECT_TRUE(functions["breakpoints"][0].value("verified", false));
  EXPECT_EQ(functions["breakpoints"][0].value("line", 0), 13);
  EXPECT_FALSE(functions["breakpoints"][1].value("verified", true));
  dap.request("configurationDone");

  const json hit = dap.stopped("breakpoint");
  EXPECT_EQ(hit.value("hitBreakpointIds", json::array()), json::array({functions["breakpoints"][0]["id"]}));
  EXPECT_EQ(dap.request("threads")["threads"].size(), 1u);
  const json stack = dap.request("stackTrace", {{"threadId", 1}});
  EXPECT_EQ(frame_names(stack), json::array({"TALLY:13", "main:12"}));
  EXPECT_EQ(stack["stackFrames"][0]["source"].value("path", ""), program.file("lib.bas"));
  const json scopes = dap.request("scopes", {{"frameId", stack["stackFrames"][0]["id"]}});
  ASSERT_EQ(scopes["scopes"].size(), 2u);
  EXPECT_EQ(scopes["scopes"][0].value("name", ""), "Locals");
  EXPECT_EQ(scopes["scopes"][1].value("name", ""), "Globals");
  const json locals = dap.request("variables", {{"variablesReference", scopes["scopes"][0]["variablesReference"]}});
  EXPECT_EQ(variable_named(locals, "x").value("value", ""), "33");
  EXPECT_EQ(variable_named(locals, "x").value("type", ""), "INTEGER");
  const json globals = dap.request("variables", {{"variablesReference", scopes["scopes"][1]["variablesReference"]}});
  EXPECT_EQ(variable_named(globals, "name$").value("value", ""), "\"zorv\"");
  const json counts = variable_named(globals, "counts");
  EXPECT_EQ(counts.value("type", ""), "INTEGER(5)");
  // In this protocol a reference above 0 means that the variable has children to fetch; the
  // elements of counts are read through it below.
  ASSERT_GT(counts.value("variablesReference", 0), 0);
  const json elements = dap.request("variables", {{"variablesReference", counts["variablesReference"]}});
  EXPECT_EQ(variable_named(elements, "counts(4)").value("value", ""), "24");
  const json grid = dap.request("evaluate", {{"expression", "grid(1, 1)"}, {"frameId", 1}});
  EXPECT_EQ(grid.value("result", ""), "7");
  const json refused = dap.response(dap.send("evaluate", {{"expression", "nothing"}, {"frameId", 1}}));
  EXPECT_FALSE(refused.value("success", true));
  // TALLY is stopped at its first line, so the new x is used for twice: "tally 10" is printed
  // later instead of "tally 66".
  const json set = dap.request("setVariable",
                               {{"variablesReference", scopes["scopes"][0]["variablesReference"]}, {"name", "x"}, {"value", "5"}});
  EXPECT_EQ(set.value("value", ""), "5");

  dap.request("next", {{"threadId", 1}});
  dap.stopped("step");
  EXPECT_EQ(frame_names(dap.request("stackTrace", {{"threadId", 1}})), json::array({"TALLY:14", "main:12"}));
  dap.request("stepOut", {{"threadId", 1}});
  dap.stopped("breakpoint");  // DOWN's breakpoints come before TALLY returns
  EXPECT_NE(dap.program_output().find("tally 10\n"), std::string::npos) << dap.program_output();
  // An empty list clears the line breakpoints of lib.bas, so the recursive calls of DOWN do not
  // interrupt the steps that follow.
  dap.request("setBreakpoints", {{"source", {{"path", program.file("lib.bas")}}}, {"breakpoints", json::array()}});
  EXPECT_EQ(frame_names(dap.request("stackTrace", {{"threadId", 1}})), json::array({"DOWN:8", "TALLY:16", "main:12"}));
  dap.request("stepIn", {{"threadId", 1}});
  dap.stopped("step");
  EXPECT_EQ(frame_names(dap.request("stackTrace", {{"threadId", 1}})), json::array({"DOWN:9", "TALLY:16", "main:12"}));
  dap.request("stepIn", {{"threadId", 1}});
  dap.stopped("step");
  EXPECT_EQ(frame_names(dap.request("stackTrace", {{"threadId", 1}})),
            json::array({"DOWN:8", "DOWN:9", "TALLY:16", "main:12"}));
  dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.event("exited")["body"].value("exitCode", -1), 0);
  dap.event("terminated");
  // "number" is the INPUT prompt, and the launch input is not echoed, so 25 follows it directly.
  // total is still 33, since only TALLY's x was changed.
  EXPECT_EQ(dap.program_output(), "tally 10\ntotal 33\nnumber25\n");
  dap.request("disconnect");
  EXPECT_EQ(dap.wait_exit(), 0);
}

TEST(DebugAdapter, StopsOnEntryPausesAndReportsARunTimeError) {
  CompiledProgram endless(ENDLESS_BAS);
  {
    DapClient dap;
    dap.request("initialize", {{"adapterID", "zorvbasic"}});
    dap.request("launch", {{"program", endless.file("main.bai")}, {"stopOnEntry", true}});
    dap.event("initialized");
    dap.request("configurationDone");
    dap.stopped("entry");
    dap.request("continue", {{"threadId", 1}});
    dap.event("output");  // "started": the program runs, with no breakpoint
    // Sent while the loop is running, so the adapter has to answer requests and place breakpoints
    // without a stop first.
    const json lines = dap.request("setBreakpoints", {{"source", {{"path", endless.file("main.bas")}}},
                                                      {"breakpoints", {{{"line", 5}}}}});
    EXPECT_EQ(lines["breakpoints"][0].value("line", 0), 5);
    dap.stopped("breakpoint");
    dap.request("setBreakpoints", {{"source", {{"path", endless.file("main.bas")}}}, {"breakpoints", json::array()}});
    dap.request("continue", {{"threadId", 1}});
    dap.request("pause", {{"threadId", 1}});
    dap.stopped("pause");
    const json count = dap.request("evaluate", {{"expression", "count"}});
    // The loop has been counting for an unknown time, so only a value other than 0 can be
    // expected; a lacking result defaults to "0" and fails too.
    EXPECT_NE(count.value("result", "0"), "0");
    dap.request("terminate");
    dap.event("terminated");
    EXPECT_EQ(dap.wait_exit(), 0);
  }
  CompiledProgram failing(MAIN_BAS, LIB_BAS);
  DapClient dap;
  dap.request("initialize", {{"adapterID", "zorvbasic"}});
  dap.request("launch", {{"program", failing.file("main.bai")}, {"input", "0\n"}});
  dap.event("initialized");
  dap.request("configurationDone");
  const json error = dap.stopped("exception");
  EXPECT_NE(error.value("text", "").find("line 15: division by zero"), std::string::npos) << error.dump();
  EXPECT_EQ(frame_names(dap.request("stackTrace", {{"threadId", 1}})), json::array({"main:15"}));
  // Continuing after the run-time error does not resume the program: it ends with exit code 1.
  dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.event("exited")["body"].value("exitCode", -1), 1);
  dap.event("terminated");
  dap.request("disconnect");
  EXPECT_EQ(dap.wait_exit(), 0);
}

// The cost lines of a callgrind file (the inclusive cost of each call excluded), added up.
uint64_t self_costs(const std::string& profile, uint64_t& summary) {
  std::istringstream lines(profile);
  std::string line;
  uint64_t total = 0;
  // True just after a "calls=" line, whose next line holds the cost of the called routine as well.
  // Of "8 5", "calls=2 8", "9 40" and "10 3", only 5 and 3 are added, giving 8; the 40 is already
  // counted in the callee's own lines.
  bool after_calls = false;
  while (std::getline(lines, line)) {
    if (line.rfind("summary: ", 0) == 0) summary = std::stoull(line.substr(9));
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
      after_calls = line.rfind("calls=", 0) == 0;
      continue;
    }
    if (!after_calls) total += std::stoull(line.substr(line.find(' ') + 1));
    after_calls = false;
  }
  return total;
}

TEST(Profiler, CountsLinesAndRoutinesAndWritesACallgrindFile) {
  CompiledProgram program(MAIN_BAS, LIB_BAS);
  testsupport::RunOptions options;
  options.stdin_text = "5\n";
  options.working_dir = program.path();
  const auto run = testsupport::run_process(
      {VBOARD_PATH, "--run", "main.bai", "--profile", "--profile-out", program.file("callgrind.out")}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "tally 66\ntotal 33\nnumber20\n");
  const size_t at = run.err.find("profile: ");
  ASSERT_NE(at, std::string::npos) << run.err;
  const uint64_t total = std::stoull(run.err.substr(at + 9));
  EXPECT_NE(run.err.find("lib.bas:3    FOR k = 2 TO n"), std::string::npos) << run.err;
  for (const char* routine : {"FACT", "DOWN", "TALLY"})
    EXPECT_NE(run.err.find(routine), std::string::npos) << run.err;

  uint64_t summary = 0;
  const std::string profile = testsupport::read_file(program.file("callgrind.out"));
  // The lines' own costs add up to the instruction count printed by --profile, so none is lost or
  // counted twice.
  EXPECT_EQ(self_costs(profile, summary), total) << profile;
  EXPECT_EQ(summary, total);
  EXPECT_NE(profile.find("cfn=DOWN\ncalls=2 8\n9 "), std::string::npos) << profile;  // its recursion

  // Run in the program's folder, as vboard was, so that the relative source names in the profile
  // can be opened and their text listed.
  const auto annotated = testsupport::run_process({"/usr/bin/callgrind_annotate", program.file("callgrind.out")}, options);
  EXPECT_EQ(annotated.exit_status, 0) << annotated.err;
  EXPECT_NE(annotated.out.find(std::to_string(total) + " (100.0%)  PROGRAM TOTALS"), std::string::npos) << annotated.out;
  EXPECT_NE(annotated.out.find("FOR k = 2 TO n"), std::string::npos) << annotated.out;
}

}  // namespace
