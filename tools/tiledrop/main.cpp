// tiledrop: cuts tiles out of a BMP or PNG picture and prints them as C array
// text. Tile data and the help text go to standard output; every error goes to
// standard error and ends the run with status 1, so a redirected run that
// failed never looks like one that worked. Every message ends with a line feed.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "colour.h"
#include "options.h"
#include "kit_data.h"
#include "palette_file.h"
#include "tiles.h"
#include "standard_streams.h"
#include "version.h"

namespace {

const char* const HELP_TEXT[] = {
    "\nUsage TILEDROP.exe inputfile [flags] > outputfile",
    "\n",
    "\nflags = -B -D -VGA -Axx -TW[1...255] -TH[1..255] -W[1..256] -H[1..256] -C[1..256] -STx,y "
    "-XYx,y -FX -FY -V -I -P[0|1] -?",
    "\n",
    "\n-B    = Enable 1 pixel border for templated bitmaps, default no border.",
    "\n-D    = Output data in decimal format, default is hex.",
    "\n-VGA  = Perform conversion in VGA RGB space to [xx.2.2.2] format, default is NTSC "
    "[Luma4:Chroma4] format color words.",
    "\n-Axx  = Alpha mapper, maps xx 8-bit color index to 0, this is useful in NTSC modes where "
    "$4F is 'black', but sprites need 0 as 'transparent'.",
    "\n-TWxx = Width of tile set on x-axis, default = 1.",
    "\n-THxx = Height of tile set on y-axis, default = 1; stored only, it has no effect.",
    "\n-Wxx  = Width of tile, default = 8 pixels.",
    "\n-Hxx  = Height of tile, default = 8 pixels.",
    "\n-Cxx  = Total count of tiles to be converted, default = 1.",
    "\n-STxx,yy = Starting tile x,y indices to start scan from in scan mode, default 0,0.",
    "\n-XYxx,yy = Coordinate of single tile to pull from bitmap, upper left (0,0) overrides -Cxx.",
    "\n-FX   = Flips the output bitmap's on the X axis.",
    "\n-FY   = Flips the output bitmap on the Y axis.",
    "\n-P file = Loads in another palette bmp file, must be 192x1x256 BMP format.",
    "\n-I    = Enables interactive mode.",
    "\n-V    = Verbose flag.",
    "\n-?    = Prints help.",
};

const char* const BANNER =
    "\n// Automated output from Tiledrop.exe file conversion tool Version 1.0 Brannoc\n";

int fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// Tile data lost on its way to the file (a full disk) must not pass for a good run.
int finish(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "\nOutput write error!\n");
  return 1;
}

bool load_palette(const Settings& settings, PaletteTable& palette, std::string& error) {
  std::string name = settings.palette_name.empty() ? DEFAULT_PALETTE_NAME : settings.palette_name;
  // A name with a folder part is one place, and its loader says what is wrong with it.
  std::vector<std::string> places = palette_places(name);
  std::string path = places.size() == 1 ? places[0] : first_regular_file(places);
  if (path.empty()) {
    error = "\nPalette file open error: " + name + "!\n" + name + ": no such file in " +
            list_places(places);
    // A place that holds something else than a file is named with why it was passed over.
    std::error_code ignored;
    for (const std::string& place : places)
      if (std::filesystem::exists(place, ignored)) error += "\n" + place + ": " + regular_file_problem(place);
    return false;
  }
  BitmapFile picture;
  std::string reason;
  if (!load_bitmap_file(picture, path, true, reason)) {
    error = "\nPalette file open error: " + path + "!\n" + path + ": " + reason;
    return false;
  }
  if (settings.verbose) print_bitmap_report(picture, path);
  if (!fill_palette(palette, picture)) {
    error = "\nPalette file " + path + " holds fewer than 192 colours!";
    return false;
  }
  return true;
}

bool convert_one(TileCutter& cutter, int column, int row) {
  if (!cutter.extract_tile(column, row)) return false;
  cutter.convert_and_print_tile(column, row);
  return true;
}

// Reads "x y" pairs until -1, the end of input, or input that is not two
// numbers. A tile outside the picture is reported and the prompt comes back,
// but the run still ends with status 1.
int run_interactive(TileCutter& cutter) {
  std::printf("\nEntering interactive mode...\n");
  int status = 0;
  for (;;) {
    std::printf("\nEnter \"x y\" to scan bitmap from (enter \"-1 -1\" to exit)?");
    std::fflush(stdout);
    int x, y;
    if (!(std::cin >> x >> y) || x == -1 || y == -1) return status;
    if (!convert_one(cutter, x, y)) status = 1;
  }
}

int run_scan(TileCutter& cutter, const Settings& settings) {
  int column = settings.start_column, row = settings.start_row;
  for (int remaining = settings.tile_count; remaining > 0; --remaining) {
    if (!convert_one(cutter, column, row)) return 1;
    if (++column >= settings.tileset_width) {
      column = 0;
      ++row;
    }
  }
  return 0;
}

int run(const Settings& settings) {
  if (!tile_size_fits(settings))
    return fail("\nTile size (" + std::to_string(settings.tile_width) + ", " +
                std::to_string(settings.tile_height) + ") refused: a tile holds 1 to " +
                std::to_string(MAX_TILE_PIXELS) + " pixels!");
  PaletteTable palette;
  std::string error;
  if (!load_palette(settings, palette, error)) return fail(error);
  BitmapFile picture;
  std::string reason;
  if (!load_bitmap_file(picture, settings.picture_name, true, reason))
    return fail("\nFile open error!\n" + settings.picture_name + ": " + reason);
  if (settings.verbose) print_bitmap_report(picture, settings.picture_name);

  std::printf("%s", BANNER);
  TileCutter cutter(settings, picture, palette);
  if (settings.single_tile)
    return convert_one(cutter, settings.tile_column, settings.tile_row) ? 0 : 1;
  if (settings.interactive) return run_interactive(cutter);
  return run_scan(cutter, settings);
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  std::vector<std::string> args(argv + 1, argv + argc);
  Settings settings;
  std::string error;
  switch (parse_command_line(args, settings, error)) {
    case CommandLine::HELP:
      for (const char* line : HELP_TEXT) std::printf("%s", line);
      std::printf("\n");
      return finish(0);
    case CommandLine::VERSION:
      std::printf("tiledrop %s\n", ZORV_VERSION);
      return finish(0);
    case CommandLine::ERROR:
      return fail(error);
    case CommandLine::RUN:
      break;
  }
  for (const std::string& flag : settings.unknown_flags)
    std::fprintf(stderr, "Warning: unknown flag %s ignored\n", flag.c_str());
  return finish(run(settings));
}
