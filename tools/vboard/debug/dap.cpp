// vboard --dap: the Debug Adapter Protocol on standard input and output, so
// that an editor can drive the session. Messages are read on a thread of
// their own; while the program runs, an arriving request pauses it for a
// moment to be answered (a `pause` request keeps it stopped).
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "debugger.h"
#include "session.h"

using nlohmann::json;

namespace {

// Requests as the reader thread hands them over; the end of input reads as a disconnect.
class RequestQueue {
 public:
  // The lock is released before the notify, so the woken thread does not run straight into a mutex
  // that is still held.
  void push(json message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(std::move(message));
    }
    ready_.notify_one();
  }
  json wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested under the lock, so a message pushed before the wait began is seen at
    // once and a spurious wakeup goes back to sleep.
    ready_.wait(lock, [this] { return !messages_.empty(); });
    return take();
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.empty();
  }
  // Unlike wait(), never blocks for a message: with an empty queue it returns false and leaves
  // `message` as it was. run() uses it to drain what arrived while the program ran.
  bool poll(json& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty()) return false;
    message = take();
    return true;
  }

 private:
  // The caller must hold mutex_ and have checked that the queue is not empty.
  json take() {
    json message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<json> messages_;
};

// One framed message: headers, a blank line, then Content-Length bytes of JSON.
class MessageReader {
 public:
  // False means the input ended, even in the middle of a message; the partial body is then not to
  // be used.
  bool next(std::string& body) {
    size_t length = 0;
    std::string header;
    for (;;) {
      char ch;
      if (!get(ch)) return false;
      if (ch != '\n') {
        if (ch != '\r') header += ch;
        continue;
      }
      // Carriage returns were dropped above, so the blank line that ends the headers is an empty
      // string here.
      if (header.empty()) break;
      // The 15 characters of the name are skipped and strtoul passes over the space:
      // "Content-Length: 119" gives 119. Without this header the length stays 0 and the body comes
      // out empty, which the caller drops as invalid JSON.
      if (header.rfind("Content-Length:", 0) == 0) length = std::strtoul(header.c_str() + 15, nullptr, 10);
      header.clear();
    }
    body.clear();
    while (body.size() < length) {
      char ch;
      if (!get(ch)) return false;
      body += ch;
    }
    return true;
  }

 private:
  // One read may bring in several messages or part of one; what next() does not use stays in
  // buffer_ for the following call.
  bool get(char& ch) {
    if (position_ == filled_) {
      const ssize_t got = read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (got <= 0) return false;
      filled_ = static_cast<size_t>(got);
      position_ = 0;
    }
    ch = buffer_[position_++];
    return true;
  }
  char buffer_[4096];
  size_t position_ = 0, filled_ = 0;
};

// What the reader thread shares with the adapter. It outlives the adapter:
// the thread may still be reading when the adapter has ended.
struct Inbox {
  RequestQueue requests;
  // Null while the program is stopped, so that the reader thread interrupts only a session that
  // run() is driving.
  std::atomic<Session*> running{nullptr};  // the session while its program runs
};

class Adapter;

// The program's PRINT output becomes output events, a line at a time; its
// INPUT reads the launch request's `input`.
class AdapterConsole : public VmConsole {
 public:
  explicit AdapterConsole(Adapter& adapter) : adapter_(adapter) {}
  void set_input(const std::string& input) { input_ = input, position_ = 0; }
  int read_byte() override;
  void write_byte(int, uint8_t byte) override;
  // Also called by the adapter before it reports a stop, for a line the program has not finished.
  void flush();

 private:
  Adapter& adapter_;
  std::string input_, pending_;
  size_t position_ = 0;
};

class Adapter {
 public:
  // The console only keeps the reference to the adapter here, which is still being built at this
  // point.
  explicit Adapter(const VmOptions& options) : options_(options), console_(*this), inbox_(std::make_shared<Inbox>()) {}

  // Handles one request at a time. A request that sets the program going does not return from
  // handle() until there is a stop to report, so requests arriving meanwhile are taken from the
  // queue by run() instead.
  int serve() {
    std::thread reader(read_requests, inbox_);
    reader.detach();  // it may be blocked in a read when the adapter ends
    while (!done_) handle(inbox_->requests.wait());
    return 0;
  }

  void event(const std::string& name, json body = json::object()) {
    send(json{{"type", "event"}, {"event", name}, {"body", std::move(body)}});
  }

 private:
  // A reference for `variables`: a frame's locals, the globals or one array.
  struct Reference {
    // ARRAY is the only kind that uses `array`; the other two leave it null.
    enum Kind { LOCALS, GLOBALS, ARRAY } kind;
    size_t frame;
    const MapSymbol* array;
  };

  // The shared pointer is taken by value, so this detached thread keeps the inbox alive by itself.
  // It touches nothing else of the adapter: it queues messages and interrupts, and leaves all
  // answering to the adapter.
  static void read_requests(std::shared_ptr<Inbox> inbox) {
    MessageReader reader;
    std::string body;
    while (reader.next(body)) {
      // With exceptions off, bad JSON comes back as a discarded value. It is skipped, and since
      // the framing is intact the next message can still be read.
      json message = json::parse(body, nullptr, false);
      if (message.is_discarded() || !message.is_object()) continue;
      // Queue first, interrupt second: when the interrupt stops the program, run() must find the
      // request waiting.
      inbox->requests.push(std::move(message));
      if (Session* session = inbox->running.load()) session->interrupt();
    }
    // Sequence number 0 marks this disconnect as made here, so that disconnect() does not answer
    // it.
    inbox->requests.push(json{{"type", "request"}, {"command", "disconnect"}, {"seq", 0}});
    if (Session* session = inbox->running.load()) session->interrupt();
  }

  void send(json message) {
    // Responses and events share one count, which starts at 1.
    message["seq"] = next_seq_++;
    // The program may print bytes that are not valid UTF-8, on which dump() would throw by
    // default; `replace` puts the replacement character in their place.
    const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // The length is that of the finished text in bytes, as the framing requires, not in
    // characters.
    std::fprintf(stdout, "Content-Length: %zu\r\n\r\n%s", text.size(), text.c_str());
    std::fflush(stdout);
  }

  void respond(const json& request, json body = json::object()) {
    send(json{{"type", "response"},
              {"request_seq", request.value("seq", 0)},
              {"command", request.value("command", "")},
              {"success", true},
              {"body", std::move(body)}});
  }

  // The reason goes out twice: as the short `message` and as the structured error that a client
  // can show to the user.
  void refuse(const json& request, const std::string& message) {
    send(json{{"type", "response"},
              {"request_seq", request.value("seq", 0)},
              {"command", request.value("command", "")},
              {"success", false},
              {"message", message},
              {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
  }

  void handle(const json& request) {
    const std::string command = request.value("command", "");
    const json arguments = request.value("arguments", json::object());
    // Handlers send their own answers, because those that run the program must respond before they
    // start it.
    static const std::map<std::string, void (Adapter::*)(const json&, const json&)> HANDLERS = {
        {"initialize", &Adapter::initialize},
        {"launch", &Adapter::launch},
        {"setBreakpoints", &Adapter::set_breakpoints},
        {"setFunctionBreakpoints", &Adapter::set_function_breakpoints},
        {"setExceptionBreakpoints", &Adapter::set_exception_breakpoints},
        {"configurationDone", &Adapter::configuration_done},
        {"threads", &Adapter::threads},
        {"stackTrace", &Adapter::stack_trace},
        {"scopes", &Adapter::scopes},
        {"variables", &Adapter::variables},
        {"evaluate", &Adapter::evaluate},
        {"setVariable", &Adapter::set_variable},
        {"continue", &Adapter::go_continue},
        {"next", &Adapter::go_next},
        {"stepIn", &Adapter::go_step_in},
        {"stepOut", &Adapter::go_step_out},
        {"pause", &Adapter::pause},
        {"disconnect", &Adapter::disconnect},
        {"terminate", &Adapter::terminate},
    };
    auto handler = HANDLERS.find(command);
    // An unknown request is refused rather than ignored, so that the client does not wait for a
    // response.
    if (handler == HANDLERS.end()) return refuse(request, "unknown request " + command);
    (this->*handler->second)(request, arguments);
  }

  void initialize(const json& request, const json&) {
    respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsFunctionBreakpoints", true},
                      {"supportsSetVariable", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsTerminateRequest", true}});
  }

  void launch(const json& request, const json& arguments) {
    const std::string path = arguments.value("program", "");
    if (path.empty()) return refuse(request, "launch needs the image to run as \"program\"");
    // Loaded into a local first: when the load fails, the program and session of the adapter stay
    // as they were.
    auto program = std::make_unique<LoadedProgram>();
    const Status loaded = program->load(path);
    if (!loaded) return refuse(request, loaded.reason());
    program_ = std::move(program);
    stop_on_entry_ = arguments.value("stopOnEntry", false);
    console_.set_input(arguments.value("input", ""));
    // A copy, so that the options given to the adapter stay unchanged for the next launch.
    VmOptions options = options_;
    options.host_console = true;
    session_ = std::make_unique<Session>(*program_, console_, options);
    respond(request);
    for (const std::string* note : {&program_->line_map_note(), &program_->symbol_map_note()})
      if (!note->empty()) event("output", {{"category", "console"}, {"output", "vboard: " + *note + "\n"}});
    // Sent here and not after `initialize`: it invites the client to send its breakpoints, and
    // those need the session just made.
    event("initialized");
  }

  // On false the request has already been refused, so the caller must return without a second
  // answer. The same holds for need_stopped().
  bool need_session(const json& request) {
    if (session_) return true;
    refuse(request, "no program was launched");
    return false;
  }

  json source_of(const std::string& file) const {
    const std::string path = program_->source_path(file);
    return {{"name", std::filesystem::path(path).filename().string()}, {"path", path}};
  }

  // The client learns the line the breakpoint holds, not the one it asked for. A line of 0 means
  // there is no source line to report, and both line and source are left out.
  json breakpoint_json(const Status& status, const Breakpoint& breakpoint) const {
    if (!status) return {{"verified", false}, {"message", status.reason()}};
    json result = {{"verified", true}, {"id", breakpoint.number}};
    if (breakpoint.line.line) result["line"] = breakpoint.line.line, result["source"] = source_of(breakpoint.line.file);
    return result;
  }

  // Each request names all the breakpoints of one source (or all the function breakpoints).
  void replace_breakpoints(std::vector<int>& numbers) {
    // Deleting all and adding again means an empty list in the request simply removes every
    // breakpoint of that group.
    for (int number : numbers) session_->delete_breakpoint(number);
    numbers.clear();
  }

  void set_breakpoints(const json& request, const json& arguments) {
    if (!need_session(request)) return;
    const std::string path = arguments.value("source", json::object()).value("path", "");
    // Keyed by the path as the client spells it; the first request for a path creates an empty
    // list.
    std::vector<int>& numbers = line_breakpoints_[path];
    replace_breakpoints(numbers);
    json results = json::array();
    for (const json& wanted : arguments.value("breakpoints", json::array())) {
      Breakpoint added;
      const std::string file = program_->map_file_named(path);
      const Status status = file.empty() ? Status::failure("no code of this file in the program")
                                         : session_->add_breakpoint(
                                               file + ":" + std::to_string(wanted.value("line", 0)), file, added);
      if (status) numbers.push_back(added.number);
      // A failed breakpoint gets an entry too: the client matches results to its own list by
      // position.
      results.push_back(breakpoint_json(status, added));
    }
    respond(request, {{"breakpoints", results}});
  }

  void set_function_breakpoints(const json& request, const json& arguments) {
    if (!need_session(request)) return;
    replace_breakpoints(function_breakpoints_);
    json results = json::array();
    for (const json& wanted : arguments.value("breakpoints", json::array())) {
      Breakpoint added;
      const std::string name = wanted.value("name", "");
      // The empty name is tested first, before name[0] is looked at. The cast matters because
      // isdigit is undefined for negative char values.
      const Status status = name.empty() || name[0] == '*' || std::isdigit(static_cast<unsigned char>(name[0]))
                                ? Status::failure("not a SUB or FUNCTION name: " + name)
                                : session_->add_breakpoint(name, "", added);
      if (status) function_breakpoints_.push_back(added.number);
      results.push_back(breakpoint_json(status, added));
    }
    respond(request, {{"breakpoints", results}});
  }

  // A run-time error always stops the program; there is nothing to choose.
  void set_exception_breakpoints(const json& request, const json&) { respond(request, {{"breakpoints", json::array()}}); }

  void configuration_done(const json& request, const json&) {
    if (!need_session(request)) return;
    // Answered before the start, since run() returns only at the next stop. With stopOnEntry the
    // session is started but no motion is made, and the entry stop is reported directly.
    respond(request);
    session_->start();
    if (stop_on_entry_) return report(Stop{StopReason::ENTRY, 0, "", 0});
    run(Motion::CONTINUE);
  }

  void threads(const json& request, const json&) {
    // The program is shown as a single thread; its id 1 is the threadId that report() sends.
    respond(request, {{"threads", json::array({{{"id", 1}, {"name", "main"}}})}});
  }

  // Tests only that the program has started. Requests that arrive while it runs get here too, but
  // run() hands them over only after the interrupt has stopped it.
  bool need_stopped(const json& request) {
    if (!need_session(request)) return false;
    if (session_->started()) return true;
    refuse(request, "the program has not started");
    return false;
  }

  void stack_trace(const json& request, const json&) {
    if (!need_stopped(request)) return;
    const std::vector<FrameInfo> frames = session_->frames();
    json list = json::array();
    for (size_t i = 0; i < frames.size(); i++) {
      // Ids start at 1 for the innermost frame, and frame_of() subtracts the 1 again. Line and
      // column 0 stand until a source line is found; a frame without one is named by its code
      // address instead.
      json frame = {{"id", i + 1}, {"name", frames[i].routine}, {"line", 0}, {"column", 0}};
      if (frames[i].line) {
        frame["line"] = frames[i].line->line;
        frame["column"] = 1;
        frame["source"] = source_of(frames[i].line->file);
      } else {
        frame["name"] = frames[i].routine + " at " + code_address(frames[i].frame.pc);
      }
      list.push_back(frame);
    }
    respond(request, {{"stackFrames", list}, {"totalFrames", frames.size()}});
  }

  int reference(Reference::Kind kind, size_t frame, const MapSymbol* array = nullptr) {
    references_.push_back(Reference{kind, frame, array});
    // The size after the push is the index plus 1: the first reference is 1, which keeps 0 free to
    // mean "nothing to expand".
    return static_cast<int>(references_.size());
  }

  // A frame id of stackTrace (1 the innermost), or the innermost when none is given.
  bool frame_of(const json& arguments, FrameInfo& frame, size_t& index) {
    const std::vector<FrameInfo> frames = session_->frames();
    // Frame id 1 gives index 0. An id of 0 becomes -1 and wraps to a huge unsigned index, which
    // the range check below rejects.
    index = arguments.contains("frameId") ? arguments.value("frameId", 1) - 1 : 0;
    if (index >= frames.size()) return false;
    frame = frames[index];
    return true;
  }

  void scopes(const json& request, const json& arguments) {
    if (!need_stopped(request)) return;
    FrameInfo frame;
    size_t index;
    if (!frame_of(arguments, frame, index)) return refuse(request, "no such frame");
    json list = json::array();
    // Both references carry the frame index, the globals' too, because variables() checks the
    // frame before it looks at the kind.
    list.push_back({{"name", "Locals"}, {"variablesReference", reference(Reference::LOCALS, index)}, {"expensive", false}});
    list.push_back({{"name", "Globals"}, {"variablesReference", reference(Reference::GLOBALS, index)}, {"expensive", false}});
    respond(request, {{"scopes", list}});
  }

  json variable_json(const VariableValue& value, size_t frame) {
    json result = {{"name", value.name}, {"value", value.value}, {"type", value.type}, {"variablesReference", 0}};
    // An array is not expanded here; it gets a reference of its own, and its elements are read
    // only when the client asks for them.
    if (value.array) result["variablesReference"] = reference(Reference::ARRAY, frame, value.array);
    return result;
  }

  void variables(const json& request, const json& arguments) {
    if (!need_stopped(request)) return;
    const int id = arguments.value("variablesReference", 0);
    if (id < 1 || id > static_cast<int>(references_.size())) return refuse(request, "no such variables reference");
    // Must be a copy: variable_json() below may append to references_, and a reference into the
    // vector would dangle once it grows.
    const Reference found = references_[id - 1];
    const std::vector<FrameInfo> frames = session_->frames();
    if (found.frame >= frames.size()) return refuse(request, "the frame is gone");
    const FrameInfo& frame = frames[found.frame];
    Inspector& inspector = session_->inspector();
    const std::vector<VariableValue> values = found.kind == Reference::LOCALS    ? inspector.locals(frame)
                                              : found.kind == Reference::GLOBALS ? inspector.globals()
                                                                                 : inspector.elements(*found.array, frame);
    json list = json::array();
    for (const VariableValue& value : values) list.push_back(variable_json(value, found.frame));
    respond(request, {{"variables", list}});
  }

  void evaluate(const json& request, const json& arguments) {
    if (!need_stopped(request)) return;
    FrameInfo frame;
    size_t index;
    if (!frame_of(arguments, frame, index)) return refuse(request, "no such frame");
    VariableValue value;
    const Status status = session_->inspector().evaluate(arguments.value("expression", ""), frame, value);
    if (!status) return refuse(request, status.reason());
    // Built only for its reference, so that an expression that yields an array can be expanded
    // like a variable.
    const json variable = variable_json(value, index);
    respond(request, {{"result", value.value}, {"type", value.type}, {"variablesReference", variable["variablesReference"]}});
  }

  void set_variable(const json& request, const json& arguments) {
    if (!need_stopped(request)) return;
    const int id = arguments.value("variablesReference", 0);
    if (id < 1 || id > static_cast<int>(references_.size())) return refuse(request, "no such variables reference");
    const std::vector<FrameInfo> frames = session_->frames();
    // Only the frame is taken from the reference; the inspector finds the variable by its name.
    const size_t index = references_[id - 1].frame;
    if (index >= frames.size()) return refuse(request, "the frame is gone");
    const std::string name = arguments.value("name", "");
    Inspector& inspector = session_->inspector();
    Status status = inspector.assign(name, arguments.value("value", ""), frames[index]);
    VariableValue value;
    // Read back after the assignment, so the client shows the value now stored rather than the
    // text that was typed.
    if (status) status = inspector.evaluate(name, frames[index], value);
    if (!status) return refuse(request, status.reason());
    respond(request, {{"value", value.value}, {"type", value.type}});
  }

  void go(const json& request, Motion motion) {
    if (!need_stopped(request)) return;
    // The response must go out before run(), which blocks until the next stop; otherwise the
    // client would see the stop before its request was answered.
    respond(request, motion == Motion::CONTINUE ? json{{"allThreadsContinued", true}} : json::object());
    run(motion);
  }
  void go_continue(const json& request, const json&) { go(request, Motion::CONTINUE); }
  void go_next(const json& request, const json&) { go(request, Motion::NEXT); }
  void go_step_in(const json& request, const json&) { go(request, Motion::STEP); }
  void go_step_out(const json& request, const json&) {
    // With fewer than two frames there is no caller to return to, so stepping out of the outermost
    // routine acts as a step over.
    if (session_ && session_->started() && session_->frames().size() < 2) return go(request, Motion::NEXT);
    go(request, Motion::FINISH);
  }

  // Only reached while stopped: a pause of the running program is answered in run().
  void pause(const json& request, const json&) { respond(request); }

  void disconnect(const json& request, const json&) {
    // At the end of the input nobody is left to answer; a real request has a nonzero number and
    // gets its response.
    if (request.value("seq", 0) != 0) respond(request);
    // Ends the loop in serve(), and also the one in run() when the request arrived while the
    // program was running.
    done_ = true;
  }

  void terminate(const json& request, const json&) {
    respond(request);
    event("terminated");
    done_ = true;
  }

  // Runs until a stop to report. Requests that arrive meanwhile are answered
  // at once; another motion request changes nothing but is answered.
  void run(Motion motion) {
    // The references belong to the stop that ends here; the client has to ask for the scopes again
    // at the next one.
    references_.clear();
    // Stored before the queue is tested, while the reader pushes before it loads this pointer.
    // Whichever comes first, one side notices: the reader sees the session, or the test below sees
    // the request.
    inbox_->running.store(session_.get());
    // A request that came before the program started running would otherwise wait for its end.
    if (!inbox_->requests.empty()) session_->interrupt();
    // Suppose `threads` arrives while the program runs: the reader queues it and interrupts, go()
    // returns PAUSE, the loop answers the request, and with `paused` still false go_on() resumes.
    // The client never hears of that stop.
    Stop stop = session_->go(motion);
    for (;;) {
      // Another kind of stop is reported as it is; requests still queued are then handled by
      // serve().
      if (stop.reason != StopReason::PAUSE) break;
      bool paused = false;
      json request;
      while (!done_ && inbox_->requests.poll(request)) {
        const std::string command = request.value("command", "");
        if (command == "pause") respond(request), paused = true;
        else if (command == "continue" || command == "next" || command == "stepIn" || command == "stepOut") respond(request);
        else handle(request);
      }
      // Either the client asked for the pause, which is then reported, or the session is over and
      // nothing is.
      if (paused || done_) break;
      stop = session_->go_on();
    }
    // Cleared before the report, so that a request arriving from now on does not interrupt a
    // stopped session, and the reader is left no pointer to a session that may be destroyed.
    inbox_->running.store(nullptr);
    if (!done_) report(stop);
  }

  void report(const Stop& stop) {
    // Shows an unfinished line of output before the client hears of the stop.
    console_.flush();
    static const std::map<StopReason, const char*> REASONS = {
        {StopReason::ENTRY, "entry"}, {StopReason::BREAKPOINT, "breakpoint"}, {StopReason::STEP, "step"},
        {StopReason::PAUSE, "pause"}, {StopReason::WATCH, "data breakpoint"}, {StopReason::EXCEPTION, "exception"}};
    // Handled before the lookup below: EXITED has no entry in REASONS, and at() would throw.
    if (stop.reason == StopReason::EXITED) {
      event("exited", {{"exitCode", stop.exit_status}});
      event("terminated");
      return;
    }
    json body = {{"reason", REASONS.at(stop.reason)}, {"threadId", 1}, {"allThreadsStopped", true}};
    // The number is the id that breakpoint_json() gave the client.
    if (stop.reason == StopReason::BREAKPOINT) body["hitBreakpointIds"] = json::array({stop.breakpoint});
    if (!stop.text.empty()) body["text"] = stop.text, body["description"] = stop.text;
    // The error text also goes to the client's output, where it stays after the program's own
    // lines.
    if (stop.reason == StopReason::EXCEPTION)
      event("output", {{"category", "stderr"}, {"output", "vboard: " + stop.text + "\n"}});
    event("stopped", body);
  }

  const VmOptions options_;
  AdapterConsole console_;
  std::shared_ptr<Inbox> inbox_;
  std::unique_ptr<LoadedProgram> program_;
  // Built from the program and the console, so it is declared after both and destroyed before
  // them.
  std::unique_ptr<Session> session_;
  std::vector<Reference> references_;
  std::map<std::string, std::vector<int>> line_breakpoints_;
  std::vector<int> function_breakpoints_;
  bool stop_on_entry_ = false;
  bool done_ = false;
  int next_seq_ = 1;
};

int AdapterConsole::read_byte() {
  // A prompt printed without a newline must be visible before the program takes its input.
  flush();
  // The cast keeps a byte of 0xFF at 255, distinct from the -1 that says the input is used up.
  return position_ < input_.size() ? static_cast<uint8_t>(input_[position_++]) : -1;
}

void AdapterConsole::write_byte(int, uint8_t byte) {
  // Bytes are gathered up to the newline, so that a printed line costs one event and not one for
  // each character.
  pending_ += static_cast<char>(byte);
  if (byte == '\n') flush();
}

void AdapterConsole::flush() {
  if (pending_.empty()) return;
  adapter_.event("output", {{"category", "stdout"}, {"output", pending_}});
  pending_.clear();
}

}  // namespace

int run_debug_adapter(const VmOptions& options) {
  // The adapter is destroyed on return while its reader thread may still be blocked in a read; the
  // two share only the inbox.
  Adapter adapter(options);
  return adapter.serve();
}
