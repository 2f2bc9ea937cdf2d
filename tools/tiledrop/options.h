// The command line of tiledrop: the picture name first, then options matched
// by prefix, letter case ignored, in a fixed order.
#pragma once

#include <string>
#include <vector>

struct Settings {
  std::string picture_name;
  bool border = false;
  bool decimal = false;
  bool vga = false;
  int alpha_mapper = -1;  // colour word printed as 0 instead; -1 maps nothing
  int tileset_width = 1;  // tiles per row of the sheet in scan mode
  int tileset_height = 1; // kept for the command line's sake; nothing reads it
  int tile_width = 8;
  int tile_height = 8;
  int tile_count = 1;
  int start_column = 0;
  int start_row = 0;
  bool single_tile = false;
  int tile_column = 0;
  int tile_row = 0;
  bool flip_x = false;
  bool flip_y = false;
  bool verbose = false;
  bool interactive = false;
  std::string palette_name;  // empty: the default palette picture
  std::vector<std::string> unknown_flags;  // ignored, but the user is warned
};

enum class CommandLine { RUN, HELP, VERSION, NO_PICTURE, ERROR };

// Fills `settings` from the arguments after the program name. On ERROR,
// `error` holds the message to print.
CommandLine parse_command_line(const std::vector<std::string>& args, Settings& settings,
                               std::string& error);
