// Command-line parsing. The first prefix that matches decides, so the order of
// the tests in apply_option is part of the command line's meaning: "-VGA" must
// come before "-V", "-TW" and "-TH" before "-W" and "-H".
#include "options.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

bool starts_with_ignoring_case(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool equals_ignoring_case(const std::string& text, const char* word) {
  return starts_with_ignoring_case(text, word) && text.size() == std::char_traits<char>::length(word);
}

// Reads a decimal number as strtol does (no digits gives 0), clamped to int.
int read_number(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// "column,row" after the option's three letters.
bool read_pair(const std::string& arg, int& column, int& row) {
  std::string text = arg.substr(3);
  size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  column = read_number(text.c_str());
  row = read_number(text.c_str() + comma + 1);
  return true;
}

// "-Pfile", or "-P file" with the name as the next argument (unless that is
// another flag). True when the next argument was taken.
bool read_palette_name(const char* attached, const std::string* next, Settings& s) {
  s.palette_name = attached;
  if (!s.palette_name.empty() || !next || next->empty() || (*next)[0] == '-') return false;
  s.palette_name = *next;
  return true;
}

// `next` is the argument after `arg`, or null; an option that takes it as its
// value ("-P file") sets `took_next`.
bool apply_option(const std::string& arg, const std::string* next, Settings& s,
                  bool& took_next, std::string& error) {
  const char* rest2 = arg.c_str() + (arg.size() >= 2 ? 2 : arg.size());
  const char* rest3 = arg.c_str() + (arg.size() >= 3 ? 3 : arg.size());
  if (starts_with_ignoring_case(arg, "-B")) s.border = true;
  else if (starts_with_ignoring_case(arg, "-D")) s.decimal = true;
  else if (starts_with_ignoring_case(arg, "-VGA")) s.vga = true;
  else if (starts_with_ignoring_case(arg, "-A")) s.alpha_mapper = read_number(rest2);
  else if (starts_with_ignoring_case(arg, "-TW")) s.tileset_width = read_number(rest3);
  else if (starts_with_ignoring_case(arg, "-TH")) s.tileset_height = read_number(rest3);
  else if (starts_with_ignoring_case(arg, "-W")) s.tile_width = read_number(rest2);
  else if (starts_with_ignoring_case(arg, "-H")) s.tile_height = read_number(rest2);
  else if (starts_with_ignoring_case(arg, "-C")) s.tile_count = read_number(rest2);
  else if (starts_with_ignoring_case(arg, "-XY")) {
    if (!read_pair(arg, s.tile_column, s.tile_row)) {
      error = "\nParser error on -XY flag!";
      return false;
    }
    s.single_tile = true;
  } else if (starts_with_ignoring_case(arg, "-ST")) {
    if (!read_pair(arg, s.start_column, s.start_row)) {
      error = "\nParser error on -ST flag!";
      return false;
    }
  } else if (starts_with_ignoring_case(arg, "-FX")) s.flip_x = true;
  else if (starts_with_ignoring_case(arg, "-FY")) s.flip_y = true;
  else if (starts_with_ignoring_case(arg, "-V")) s.verbose = true;
  else if (starts_with_ignoring_case(arg, "-I")) s.interactive = true;
  else if (starts_with_ignoring_case(arg, "-P")) took_next = read_palette_name(rest2, next, s);
  // An unknown argument is ignored, so command lines written for other versions still run.
  else s.unknown_flags.push_back(arg);
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, Settings& settings,
                               std::string& error) {
  if (args.empty()) return CommandLine::NO_PICTURE;
  // "-h" alone asks for help, as it does of the other programs: no picture
  // is named like that. As an option after the picture, -H is the tile height.
  if (args.size() == 1 && (equals_ignoring_case(args[0], "-?") || equals_ignoring_case(args[0], "-HELP") ||
                           args[0] == "-h" || args[0] == "--help"))
    return CommandLine::HELP;
  if (args.size() == 1 && args[0] == "--version") return CommandLine::VERSION;
  settings = Settings();
  settings.picture_name = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    bool took_next = false;
    const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (!apply_option(args[i], next, settings, took_next, error)) return CommandLine::ERROR;
    if (took_next) ++i;
  }
  return CommandLine::RUN;
}
