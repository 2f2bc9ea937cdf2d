// The zorvbasic command line: what the user asked for, read from the argument
// vector, and the two help texts printed when the arguments make no sense.
#pragma once

#include <cstdio>
#include <string>

// How compile reports are printed: as text for people, one JSON object a line
// for tools, or gcc's "FILE:LINE:COLUMN: error: MESSAGE" lines on standard
// error for editors and CI parsers.
enum class DiagnosticsFormat { TEXT, JSON, GCC };

struct CommandLine {
  std::string port = "COM1";
  int board = 0;  // a BoardType; 0 until -b names one
  std::string file;
  bool has_file = false;
  bool compile_only = false;
  bool listing = false;
  DiagnosticsFormat diagnostics_format = DiagnosticsFormat::TEXT;  // --diagnostics-format=
  bool terminal = false;
  bool list_ports = false;
  // --help and --version end the parse: nothing else on the line counts.
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program name, left to right. False at the
// first argument that calls for the usage text: an unknown option, a missing
// or unknown value, or a second file name.
bool parse_command_line(int argc, const char* const* argv, CommandLine& line);

// A port given as a bare number becomes "COM" and that number ("7" gives
// "COM7", "12x" gives "COM12"); any other text is kept as it is.
std::string rewrite_port_number(const std::string& port);

// The usage text goes to standard error after a mistake, to standard output
// when asked for with --help; the board error text to standard error.
void print_usage(std::FILE* stream);
void print_board_error();
