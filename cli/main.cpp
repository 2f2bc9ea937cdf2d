// zorvbasic: compiles a BASIC source file, downloads the image to a board and
// enters the console terminal, each step chosen on the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "board_family.h"
#include "code_page.h"
#include "command_line.h"
#include "compiler.h"
#include "download.h"
#include "download_progress.h"
#include "message.h"
#include "port_list.h"
#include "standard_streams.h"
#include "terminal.h"
#include "version.h"

namespace {

const char* counted_unit(BoardType board) { return is_avr_board(board) ? "pages" : "blocks"; }

// True when the board took the image. A failure is told twice: the
// established line on standard output, and the cause on standard error.
bool download_and_report(const std::string& port, BoardType board, const std::string& image_path) {
  DownloadResult result;
  {
    DownloadProgressView view({port}, counted_unit(board));
    result = download_image(port, board, image_path,
                            [&view](int sent, int total) { view.update(0, sent, total); });
  }
  if (result.ok()) return true;
  if (result.avr_step_failed()) message_printf(" -- failed\n");
  message_printf("Download failed: %s\n", image_path.c_str());
  std::fprintf(stderr, "%s\n", download_failure_text(result).c_str());
  return false;
}

// The same image to every port at once, then a summary: each port with
// "done" or its failure's cause, the counts and the time. True when every
// board took the image.
bool download_to_all(const std::vector<std::string>& ports, BoardType board, const std::string& image_path) {
  std::vector<DownloadResult> results;
  double seconds = 0;
  {
    DownloadProgressView view(ports, counted_unit(board));
    results = download_to_ports(
        ports, board, image_path, [&view](size_t port, int sent, int total) { view.update(port, sent, total); },
        [&view](size_t port, const DownloadResult& result) { view.finish(port, result); });
    seconds = view.seconds();
  }
  int done = 0;
  message_printf("download of %s to %zu boards:\n", image_path.c_str(), ports.size());
  for (size_t port = 0; port < ports.size(); port++) {
    const bool ok = results[port].ok();
    done += ok ? 1 : 0;
    message_printf("  %s: %s\n", ports[port].c_str(), ok ? "done" : download_failure_text(results[port]).c_str());
  }
  message_printf("%d done, %d failed, in %.1f s\n", done, static_cast<int>(ports.size()) - done, seconds);
  return done == static_cast<int>(ports.size());
}

bool download(const CommandLine& line, const std::string& image_path) {
  // The other family's image still goes down: what it shares with this family runs.
  std::string warning = family_warning_for_file(image_path, line.board);
  if (!warning.empty()) message_printf("warning: %s\n", warning.c_str());
  if (line.ports.size() > 1) return download_to_all(line.ports, line.board, image_path);
  return download_and_report(line.port(), line.board, image_path);
}

// The reports go where the command line asks: the console's text or JSON
// lines with the other messages, or gcc's form on standard error for an
// editor or CI to read.
bool compile(const CommandLine& line, const std::string& image_path) {
  if (line.diagnostics_format == DiagnosticsFormat::JSON) {
    DiagnosticRenderer json = [](const Diagnostic& diagnostic) { return diagnostic_json(diagnostic) + "\n"; };
    return compile_file(line.file.c_str(), image_path.c_str(), line.listing, json);
  }
  if (line.diagnostics_format != DiagnosticsFormat::GCC)
    return compile_file(line.file.c_str(), image_path.c_str(), line.listing);
  std::string reports;
  DiagnosticRenderer gather = [&reports](const Diagnostic& diagnostic) {
    reports += diagnostic_gcc(diagnostic);
    return std::string();
  };
  bool compiled = compile_file(line.file.c_str(), image_path.c_str(), line.listing, gather);
  std::fputs(reports.c_str(), stderr);
  return compiled;
}

// Compiles or takes the named file and downloads it as asked. False when a
// step failed; the steps have reported why.
bool compile_and_download(const CommandLine& line) {
  if (has_bas_extension(line.file)) {
    std::string image_path = output_name_for(line.file);
    if (!compile(line, image_path)) return false;
    return line.compile_only || download(line, image_path);
  }
  // An image is always downloaded: -c has nothing to compile here.
  return download(line, line.file);
}

// The ports -l lists, each device once: a stable name stands for its device
// when the device itself is not listed.
std::vector<std::string> every_listed_port() {
  const std::vector<SerialPortEntry> entries = list_serial_ports();
  std::vector<std::string> ports;
  auto listed = [&entries](const std::string& device) {
    for (const SerialPortEntry& entry : entries)
      if (entry.device.empty() && entry.name == device) return true;
    return false;
  };
  for (const SerialPortEntry& entry : entries)
    if (entry.device.empty() || !listed(entry.device)) ports.push_back(entry.name);
  return ports;
}

// One line a port: its name, and for a stable name the device it leads to.
void print_port_list() {
  for (const SerialPortEntry& port : list_serial_ports()) {
    if (port.device.empty())
      std::printf("%s\n", port.name.c_str());
    else
      std::printf("%s -> %s\n", port.name.c_str(), port.device.c_str());
  }
}

int run(int argc, char** argv) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) {
    print_usage(stderr);
    return 1;
  }
  if (line.help) {
    print_help();
    return 0;
  }
  if (line.version) {
    std::printf("zorvbasic %s\n", ZORV_VERSION);
    return 0;
  }
  if (line.list_ports) {
    print_port_list();
    return 0;
  }
  if (line.board == BOARD_NONE) {
    print_board_error();
    return 1;
  }
  for (std::string& port : line.ports) port = rewrite_port_number(port);
  if (line.all_ports) {
    for (const std::string& port : every_listed_port()) line.ports.push_back(port);
    if (line.ports.empty()) {
      std::fprintf(stderr, "error: --all-ports: zorvbasic -l lists no serial port\n");
      return 1;
    }
  }
  if (line.terminal && line.ports.size() > 1) {
    std::fprintf(stderr, "error: -t talks to one board; give a single -p for the terminal\n");
    return 1;
  }
  if (line.has_file && !has_bas_extension(line.file) && !has_bai_extension(line.file)) {
    // The usage lists what a file may be; this says which file is not.
    std::fprintf(stderr, "zorvbasic: '%s' is neither a source (.bas) nor an image (.bai)\n", line.file.c_str());
    print_usage(stderr);
    return 1;
  }
  bool succeeded = !line.has_file || compile_and_download(line);
  int status = succeeded ? 0 : 1;
  // Leaving the terminal with the interrupt key keeps the verdict on the steps before it.
  if (line.terminal) return run_console_terminal(line.port(), status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  const std::string code_page_problem = file_name_code_page_problem();
  if (!code_page_problem.empty()) std::fprintf(stderr, "%s\n", code_page_problem.c_str());
  return checked_exit_status(run(argc, argv), "error: ", message_output_failure());
}
