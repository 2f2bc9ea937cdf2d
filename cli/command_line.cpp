/*
 * Walks the argument vector once, filling a CommandLine and stopping at the first argument it
 * refuses. Only the form of each argument is judged here; whether a board was named and whether
 * the file's extension fits is checked later in main. main also passes the port through
 * rewrite_port_number before using it, and picks which of the two help texts to print.
 */
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download.h"

namespace {

// Case is ignored, so "ZA" and "Za" both match. BOARD_NONE stands for an unknown code, which
// parse_command_line turns into a refusal.
int board_for_code(const std::string& code) {
  std::string lower;
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "za") return BOARD_ZORVANDEL_AVR;
  if (lower == "zp") return BOARD_ZORVANDEL_PIC;
  if (lower == "ka") return BOARD_KVX_AVR;
  if (lower == "kp") return BOARD_KVX_PIC;
  return BOARD_NONE;
}

// An option's value is the rest of its own argument (-bza) or else the whole
// next argument (-b za), which is consumed and never read as an option itself.
bool take_value(int argc, const char* const* argv, int& index, std::string& value) {
  // The caller has already matched the dash and the letter, so this points at worst to the
  // terminating null: "-bza" leaves "za", "-b" leaves "".
  const char* rest = argv[index] + 2;
  if (*rest) {
    value = rest;
    return true;
  }
  if (index + 1 >= argc) return false;
  value = argv[++index];
  return true;
}

// The value of --diagnostics-format=FORMAT; false for a format not known.
bool read_diagnostics_format(const std::string& value, DiagnosticsFormat& format) {
  // Unlike board codes, these names must match in case too.
  if (value == "text") format = DiagnosticsFormat::TEXT;
  else if (value == "json") format = DiagnosticsFormat::JSON;
  else if (value == "gcc") format = DiagnosticsFormat::GCC;
  else return false;
  return true;
}

// An array, not a pointer, so that sizeof counts the text: 22 bytes with the null, hence the 21
// compared and skipped below.
constexpr char DIAGNOSTICS_FORMAT_OPTION[] = "--diagnostics-format=";

}  // namespace

// On false, the fields set by earlier arguments keep their new values. A refused argument before
// --help still wins, since the scan never gets that far.
bool parse_command_line(int argc, const char* const* argv, CommandLine& line) {
  for (int index = 1; index < argc; index++) {
    const char* argument = argv[index];
    if (std::strcmp(argument, "--help") == 0) {
      line.help = true;
      return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
      line.version = true;
      return true;
    }
    if (std::strncmp(argument, DIAGNOSTICS_FORMAT_OPTION, sizeof DIAGNOSTICS_FORMAT_OPTION - 1) == 0) {
      if (!read_diagnostics_format(argument + sizeof DIAGNOSTICS_FORMAT_OPTION - 1, line.diagnostics_format))
        return false;
      continue;
    }
    // An empty argument starts with its null, so it counts as a file name; has_file records that
    // one was given even then.
    if (argument[0] != '-') {
      if (line.has_file) return false;
      line.file = argument;
      line.has_file = true;
      continue;
    }
    std::string value;
    // A lone "-" has the null here and falls to the default, as does an unknown long option with
    // its second dash.
    switch (argument[1]) {
      case 'b':
        if (!take_value(argc, argv, index, value)) return false;
        line.board = board_for_code(value);
        // A later -b replaces an earlier one, but each code must be valid by itself.
        if (line.board == BOARD_NONE) return false;
        break;
      case 'p':
        if (!take_value(argc, argv, index, value)) return false;
        line.port = value;
        break;
      // The flags ignore whatever follows their letter: -cx is -c.
      case 'c': line.compile_only = true; break;
      case 'd': line.listing = true; break;
      case 'l': line.list_ports = true; break;
      case 't': line.terminal = true; break;
      default: return false;
    }
  }
  return true;
}

std::string rewrite_port_number(const std::string& port) {
  if (port.empty() || !std::isdigit(static_cast<unsigned char>(port[0]))) return port;
  // Read as a 32-bit strtol reads it: leading digits only, a number beyond
  // the 32-bit range held at its largest value.
  errno = 0;
  // errno is cleared first because strtoll leaves it alone on success, and a stale ERANGE would
  // force the largest value.
  long long number = std::strtoll(port.c_str(), nullptr, 10);
  // 99999999999 fits a long long and is cut to 2147483647 by the comparison; ERANGE catches longer
  // numbers.
  if (errno == ERANGE || number > INT_MAX) number = INT_MAX;
  return "COM" + std::to_string(number);
}

void print_usage(std::FILE* stream) {
  // cli_test.cpp compares the output with its own copy of this text, so a change in wording must
  // be made in both.
  static const char* const usage =
      "usage: zorvbasic\n"
      "         [ -b za | zp | ka | kp ]   select a Zorvandel AVR/PIC or KVX AVR/PIC board\n"
      "         [ -c ]                     compile only and don't download\n"
      "         [ -d ]                     print a bytecode listing while compiling\n"
      "         [ -l ]                     list the serial ports present and exit\n"
      "         [ -p <port> ]              serial port (default is COM1)\n"
      "         [ -t ]                     enter terminal mode after optional compile/download\n"

      "         [ <name>.<ext> ]           <source>.bas or <compiled>.bai\n"
      "\n"
      "   for example:\n"
      "\n"
      "     zorvbasic -p COM6 pong.bas\n"
      "\n"
      "   will download the file 'pong.bas' to on-chip flash using serial port COM6\n"
      "\n"
      "   and:\n"
      "\n"
      "     zorvbasic life.bai\n"
      "\n"
      "   will download the already compiled file to on-chip flash\n"
      "\n"
      "   Terminal mode is entered only if -t is given. It follows the compile\n"
      "   and download, if any, whether or not they succeeded, and displays any\n"
      "   output produced by the program on the board; the keys you type are\n"
      "   sent to the board. Press the interrupt key (Ctrl+C) to leave it.\n";
  std::fputs(usage, stream);
}

// Printed by main when no -b was given; a wrong code gets the usage text instead.
void print_board_error() {
  std::fputs(
      "error: please specify either board type:\n"
      "         -b za     for Zorvandel AVR\n"
      "         -b zp     for Zorvandel PIC\n"
      "         -b ka     for KVX AVR\n"
      "         -b kp     for KVX PIC\n",
      stderr);
}
