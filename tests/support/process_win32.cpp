// Test support on Windows: programs started with CreateProcess, their
// standard streams through pipes, temporary folders under the user's
// temporary directory.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "process.h"

namespace testsupport {
namespace {

// One argument quoted the way the C runtime splits a command line again:
// backslashes double only before a quote.
std::string quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string result = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& argument : argv) line += (line.empty() ? "" : " ") + quoted(argument);
  return line;
}

// The test's own environment with the extra NAME=value entries after it.
std::string environment_block(const std::vector<std::string>& extra) {
  std::string block;
  char* own = GetEnvironmentStringsA();
  for (const char* entry = own; *entry; entry += strlen(entry) + 1) block.append(entry, strlen(entry) + 1);
  FreeEnvironmentStringsA(own);
  for (const auto& entry : extra) block.append(entry.c_str(), entry.size() + 1);
  return block + '\0';
}

// A pipe whose one end the child inherits.
struct Pipe {
  HANDLE read = nullptr, write = nullptr;
  explicit Pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read) CloseHandle(read);
    read = nullptr;
  }
  void close_write() {
    if (write) CloseHandle(write);
    write = nullptr;
  }
};

// Read as text, as the C runtime reads a text stream: CR LF becomes LF, so
// that the tests' expected texts hold on both platforms.
void read_all(HANDLE from, std::string& sink) {
  char buffer[4096];
  DWORD got = 0;
  std::string raw;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) raw.append(buffer, got);
  sink = lf_lines(raw);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  Pipe in(true), out(false), err(false);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  std::string line = command_line(argv);
  std::string environment = environment_block(options.env);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(argv[0].c_str(), &line[0], nullptr, nullptr, TRUE, 0, environment.data(),
                      options.working_dir.empty() ? nullptr : options.working_dir.c_str(), &startup, &process))
    throw std::runtime_error("CreateProcess failed for " + argv[0]);
  CloseHandle(process.hThread);
  in.close_read();
  out.close_write();
  err.close_write();

  ProcessResult result;
  // Three streams at once without polling: a thread each for the outputs.
  std::thread out_reader(read_all, out.read, std::ref(result.out));
  std::thread err_reader(read_all, err.read, std::ref(result.err));
  DWORD written = 0;
  if (!options.stdin_text.empty())
    WriteFile(in.write, options.stdin_text.data(), static_cast<DWORD>(options.stdin_text.size()), &written, nullptr);
  in.close_write();
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_ms)) != WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  out_reader.join();
  err_reader.join();
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  result.exit_status = static_cast<int>(status);
  return result;
}

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPath failed");
  for (unsigned attempt = 0; attempt < 1000; attempt++) {
    std::string candidate = std::string(base) + "zorvtest." + std::to_string(GetCurrentProcessId()) + "." +
                            std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
