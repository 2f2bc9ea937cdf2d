// zorvbasic: compiles a BASIC source file, downloads the image to a board and
// enters the console terminal, each step chosen on the command line.
#include <cstdio>
#include <string>

#include "board_family.h"
#include "command_line.h"
#include "compiler.h"
#include "download.h"
#include "download_progress.h"
#include "message.h"
#include "port_list.h"
#include "terminal.h"
#include "version.h"

namespace {

// True when the board took the image. A failure is told twice: the
// established line on standard output, and the cause on standard error.
bool download_and_report(const std::string& port, int board, const std::string& image_path) {
  // The other family's image still goes down: what it shares with this family runs.
  std::string warning = family_warning_for_file(image_path, board);
  if (!warning.empty()) message_printf("warning: %s\n", warning.c_str());
  bool avr = board == BOARD_ZORVANDEL_AVR || board == BOARD_KVX_AVR;
  progress_begin(avr ? "pages" : "blocks");
  DownloadResult result = download_image(port, board, image_path);
  progress_end();
  if (result.ok()) return true;
  if (result.avr_step_failed()) message_printf(" -- failed\n");
  message_printf("Download failed: %s\n", image_path.c_str());
  std::fprintf(stderr, "%s\n", download_failure_text(result).c_str());
  return false;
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
    return line.compile_only || download_and_report(line.port, line.board, image_path);
  }
  // An image is always downloaded: -c has nothing to compile here.
  return download_and_report(line.port, line.board, line.file);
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

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (!parse_command_line(argc, argv, line)) {
    print_usage(stderr);
    return 1;
  }
  if (line.help) {
    print_usage(stdout);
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
  line.port = rewrite_port_number(line.port);
  if (line.has_file && !has_bas_extension(line.file) && !has_bai_extension(line.file)) {
    print_usage(stderr);
    return 1;
  }
  bool succeeded = !line.has_file || compile_and_download(line);
  int status = succeeded ? 0 : 1;
  // Leaving the terminal with the interrupt key keeps the verdict on the steps before it.
  if (line.terminal) return run_console_terminal(line.port, status);
  return status;
}
