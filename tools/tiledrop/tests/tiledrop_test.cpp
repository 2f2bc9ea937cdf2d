// End-to-end tests of tiledrop: real BMP files (our own and ImageMagick's),
// the built program, its full output and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifdef TILEDROP_TESTS_ZLIB
#include <zlib.h>
#endif

#include "bmp_fixture.h"
#include "process.h"

using testsupport::ProcessResult;
using testsupport::RunOptions;
using testsupport::TempDir;

namespace {

// The banner goes out after the input and palette have loaded, so a run refused before that prints
// none of it, while a scan that fails at a later tile has already printed it. Help output does not
// carry it either. In a verbose run the load reports come before it.
const char* const BANNER =
    "\n// Automated output from Tiledrop.exe file conversion tool Version 1.0 Brannoc\n";
// The prompt ends without a line break. What follows it on standard output is either a tile, whose
// text starts with its own two line breaks, or the next prompt, which starts with one.
const char* const PROMPT = "\nEnter \"x y\" to scan bitmap from (enter \"-1 -1\" to exit)?";
// Used when no palette is named. The tests expect the build to put this file beside the program,
// and they also look for this name in the "no such file" report.
const char* const DEFAULT_PALETTE = "kvx_default_NTSC_palette_192x1.bmp";
// ImageMagick's convert, or "" where there is none to run: the Windows
// build's tests run under wine, which starts a Linux program but does not
// wait for it. The wine tests hold the Windows tiledrop's output for
// ImageMagick's pictures against the Linux build's instead.
const bool HAVE_CONVERT = *CONVERT_PATH != '\0';

// Colour is filled in the order red, green, blue, although a BMP stores the bytes of a pixel as
// blue, green, red.
const Colour BLACK{0, 0, 0};
const Colour WHITE{255, 255, 255};

// The palette the tests use: every entry distinct, and red never equal to blue,
// so a swapped channel lands on another entry.
Colour test_entry(int k) {
  // Red and blue add up to 255, an odd number, so they can never be equal. Red alone makes each
  // entry distinct. Entry 5 is (5, 185, 250), and entry 191 is (191, 155, 64) because 191 * 37 =
  // 7067 leaves 155 after division by 256.
  return Colour{static_cast<uint8_t>(k), static_cast<uint8_t>(k * 37 % 256),
                static_cast<uint8_t>(255 - k)};
}

// The palette is itself a picture, 192 pixels wide and one high. The x position of a pixel is its
// entry number, and word_of turns that number into the word tiledrop should print.
Picture test_palette() {
  Picture palette(192, 1, BLACK);
  for (int k = 0; k < 192; ++k) palette.at(k, 0) = test_entry(k);
  return palette;
}

// The colour word of palette entry k: luma level in the high nibble, hue in the low.
int word_of(int k) { return (k % 12 + 4) * 16 + k / 12; }

// The report for a bare palette name found nowhere by tiledrop at program:
// the places are the kit's data folder, beside the program, the working
// directory and the configured data folder (where the kit has one), written
// with the platform's separator.
std::string not_found(const std::string& program, const std::string& name) {
  // Symbolic links are resolved first, so the places are worked out from where the program file
  // really lies. For a program at kit/bin/tiledrop the first parent is bin and the second is the
  // kit's root.
  std::filesystem::path real = std::filesystem::canonical(program);
  std::filesystem::path kit = real.parent_path().parent_path();
  // The order of the places is part of the message and matches the order of the lookup, which
  // BarePaletteNameLookupOrder checks. The working directory is shown as the bare name, without a
  // folder.
  std::string places = (kit / "share/zorvbasic" / name).make_preferred().string() + ", " +
                       (real.parent_path() / name).string() + ", " + name;
  // The configured folder is joined with a plain slash, unlike the kit folder above, which takes
  // the platform's separator.
  if (*INSTALLED_DATA_DIR) places += ", " + std::string(INSTALLED_DATA_DIR) + "/" + name;
  return "\nPalette file open error: " + name + "!\n" + name + ": no such file in " + places + "\n";
}

using Words = std::vector<std::vector<int>>;

// Builds the exact text of one tile: a blank line, the header, one line per row and a closing line
// break. The size in the header comes from the words themselves, width first, so a test cannot
// state a size that disagrees with its data. The name appears just as it was given on the command
// line.
std::string tile_text(const std::string& name, int column, int row, const Words& words,
                      bool decimal = false) {
  // The first row is read for the width, so words must hold at least one row. The later rows
  // should have the same length, which is not checked here.
  std::string text = "\n\n// Tile extracted from file \"" + name + "\" at tile=(" +
                     std::to_string(column) + ", " + std::to_string(row) + "), size=(" +
                     std::to_string(words[0].size()) + ", " + std::to_string(words.size()) + ")";
  for (const auto& line : words) {
    text += "\n";
    for (int word : line) {
      // Sixteen bytes are enough for an int in either form: the longest decimal is eleven
      // characters, plus the comma and the closing zero.
      char value[16];
      // The comma follows each value, the last of a row included. The same word 0x4F is written as
      // "0x4F," in hex and as "79," in decimal.
      std::snprintf(value, sizeof value, decimal ? "%d," : "0x%02X,", word);
      text += value;
    }
  }
  return text + "\n";
}

// The outer vector holds the rows, so the height comes first here although the parameters name the
// width first.
Words uniform(int width, int height, int word) {
  return Words(height, std::vector<int>(width, word));
}

// A 4 by 3 sheet of 8 by 8 tiles; tile (c, r) is filled with test palette entry
// c + 4r, so its colour word is 0x40 + 0x10 * (c + 4r).
Picture sheet() {
  // Four tiles of 8 pixels make 32 across and three make 24 down. The highest entry used is 3 + 4
  // * 2 = 11, so the words run from 0x40 to 0xF0 and no two tiles share one. A tile taken from the
  // wrong place therefore shows in its words.
  Picture picture(32, 24, BLACK);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) picture.at(x, y) = test_entry(x / 8 + 4 * (y / 8));
  return picture;
}

// The whole standard output of a run over sheet.bmp that takes these tiles in this order. An empty
// list gives the banner alone, which is what a count of zero prints.
std::string sheet_tiles(const std::vector<std::pair<int, int>>& tiles) {
  std::string text = BANNER;
  for (const auto& [column, row] : tiles)
    text += tile_text("sheet.bmp", column, row, uniform(8, 8, word_of(column + 4 * row)));
  return text;
}

// GoogleTest makes a new fixture object for each test, so the files one test writes into its
// directory are not there for the next. Tests write their pictures with write or convert, run the
// program with tiledrop, and compare both streams and the status with expect_output or
// expect_error.
class Tiledrop : public ::testing::Test {
 protected:
  // pal.bmp and sheet.bmp are there before each test body runs, so the tests use both names
  // without writing them.
  void SetUp() override {
    write("pal.bmp", test_palette());
    write("sheet.bmp", sheet());
  }

  // Encodes with the tests' own BMP writer, not with ImageMagick, so tests that use it alone also
  // run where there is no convert.
  void write(const std::string& name, const Picture& picture, const BmpForm& form = BmpForm()) {
    dir.write(name, bmp_bytes(picture, form));
  }

  // ImageMagick's own encoder, from an exact PPM of the picture.
  // `format` is ImageMagick's name for the BMP form: BMP3 or BMP (version 4 and later).
  // Left to itself ImageMagick run-length encodes 8-bit pictures, which tiledrop refuses.
  void convert(const std::string& name, const Picture& picture, const std::string& type,
               const std::string& format) {
    // The same source name is written over at each call, which is fine because ImageMagick has
    // finished with it before this helper returns.
    dir.write("source.ppm", ppm_bytes(picture));
    // The format before the colon decides what ImageMagick writes, whatever the file's extension
    // says. Both names are relative, so the command must run in the test directory.
    std::vector<std::string> argv{CONVERT_PATH, "source.ppm", "-type",      type,
                                  "-compress",  "none",       format + ":" + name};
    ProcessResult made = run_in_dir(argv, "");
    // A fatal assertion leaves this helper only, not the test that called it. The encoder's own
    // error text is added so that the failure explains itself.
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }

  // Takes the arguments by value because the program's path is put in front of them. The input is
  // empty unless a test gives some, so an interactive run meets the end of input at once.
  ProcessResult tiledrop(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), TILEDROP_PATH);
    return run_in_dir(args, input);
  }

  // Running inside the test directory lets the tests pass bare file names, and those bare names
  // are what the tile headers and error messages then show.
  ProcessResult run_in_dir(const std::vector<std::string>& argv, const std::string& input) {
    RunOptions options;
    options.working_dir = dir.path();
    options.stdin_text = input;
    return testsupport::run_process(argv, options);
  }

  // For runs that fail before they print anything: standard output must be empty, without even the
  // banner. Runs that fail part way through, such as a scan that leaves the picture, check the
  // three results themselves.
  void expect_error(const ProcessResult& result, const std::string& message) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.exit_status, 1);
  }

  // Standard error must be empty too, so a run that prints a warning cannot pass here even when
  // its tiles are right.
  void expect_output(const ProcessResult& result, const std::string& text) {
    EXPECT_EQ(result.out, text);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
  }

  TempDir dir;
};

// Help is a success: it goes to standard output with status 0, so it can be redirected like normal
// output.
TEST_F(Tiledrop, HelpTextForNoArgumentsOrAHelpOption) {
  const std::string help =
      "\nUsage TILEDROP.exe inputfile [flags] > outputfile"
      "\n"
      "\nflags = -B -D -VGA -Axx -TW[1...255] -TH[1..255] -W[1..256] -H[1..256] -C[1..256] "
      "-STx,y -XYx,y -FX -FY -V -I -P[0|1] -?"
      "\n"
      "\n-B    = Enable 1 pixel border for templated bitmaps, default no border."
      "\n-D    = Output data in decimal format, default is hex."
      "\n-VGA  = Perform conversion in VGA RGB space to [xx.2.2.2] format, default is NTSC "
      "[Luma4:Chroma4] format color words."
      "\n-Axx  = Alpha mapper, maps xx 8-bit color index to 0, this is useful in NTSC modes "
      "where $4F is 'black', but sprites need 0 as 'transparent'."
      "\n-TWxx = Width of tile set on x-axis, default = 1."
      "\n-THxx = Height of tile set on y-axis, default = 1; stored only, it has no effect."
      "\n-Wxx  = Width of tile, default = 8 pixels."
      "\n-Hxx  = Height of tile, default = 8 pixels."
      "\n-Cxx  = Total count of tiles to be converted, default = 1."
      "\n-STxx,yy = Starting tile x,y indices to start scan from in scan mode, default 0,0."
      "\n-XYxx,yy = Coordinate of single tile to pull from bitmap, upper left (0,0) overrides "
      "-Cxx."
      "\n-FX   = Flips the output bitmap's on the X axis."
      "\n-FY   = Flips the output bitmap on the Y axis."
      "\n-P file = Loads in another palette bmp file, must be 192x1x256 BMP format."
      "\n-I    = Enables interactive mode."
      "\n-V    = Verbose flag."
      "\n-?    = Prints help.\n";
  // Each help option stands alone here, in either case of letters. Beside other arguments the same
  // words mean something else: ErrorsGoToStandardErrorWithStatusOne shows "-?" taken as the input
  // file's name and "-help" after a file read as a tile height.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-?"}, {"-HELP"}, {"-help"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    expect_output(tiledrop(args), help);
  }
}

// Checks which tiles are taken and in what order. Each tile has its own word, so both the
// coordinates in the header and the pixels below it must be right.
TEST_F(Tiledrop, TilesChosenByTheCommandLine) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> tiles;
  };
  // A scan goes right until the set's width is used up, then starts again at column 0 of the next
  // row. With "-ST2,1 -TW4 -C3" it takes (2, 1), (3, 1) and then (0, 2), not (2, 2). The default
  // width of 1 makes "-TH3 -C2" walk downwards. A repeated flag takes its last value, a count of
  // zero or less takes no tile and still succeeds, and -XY wins over -ST, -C and -I.
  const std::vector<Case> cases = {
      {{}, {{0, 0}}},
      {{"-TW4", "-C8"}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {{"-ST2,1", "-TW4", "-C3"}, {{2, 1}, {3, 1}, {0, 2}}},
      {{"-C0"}, {}},
      {{"-C-5"}, {}},
      {{"-TH3", "-C2"}, {{0, 0}, {0, 1}}},
      {{"-tw4", "-c2", "-st1,0"}, {{1, 0}, {2, 0}}},
      {{"-TW4", "-C5", "-C2"}, {{0, 0}, {1, 0}}},
      {{"-XY3,2"}, {{3, 2}}},
      {{"-XY1,2", "-ST3,0", "-C4"}, {{1, 2}}},
      {{"-XY0,1", "-I"}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    // The input file comes first, then the palette, then the flags of the case.
    std::vector<std::string> args{"sheet.bmp", "-Ppal.bmp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(testing::PrintToString(args));
    // Standard input holds a tile request that only interactive mode would read.
    expect_output(tiledrop(args, "2 2\n-1 -1\n"), sheet_tiles(c.tiles));
  }
}

TEST_F(Tiledrop, BlackTileWithTheDefaultPalette) {
  // With no options: the top-left 8 by 8 tile only.
  write("black.bmp", Picture(16, 16, BLACK));
  // Black is entry 180 of the default palette: its level is 180 % 12 + 4 = 4 and its hue is 180 /
  // 12 = 15, which gives 0x4F.
  expect_output(tiledrop({"black.bmp"}), BANNER + tile_text("black.bmp", 0, 0, uniform(8, 8, 0x4F)));

  // The expected text is written out by hand here, without tile_text, so a mistake in that helper
  // cannot hide the same mistake in the program.
  write("a.bmp", Picture(2, 2, BLACK));
  std::string header = "\n\n// Tile extracted from file \"a.bmp\" at tile=(0, 0), size=(2, 2)";
  expect_output(tiledrop({"a.bmp", "-W2", "-H2"}),
                std::string(BANNER) + header + "\n0x4F,0x4F,\n0x4F,0x4F,\n");
  expect_output(tiledrop({"a.bmp", "-W2", "-H2", "-D"}),
                std::string(BANNER) + header + "\n79,79,\n79,79,\n");
}

// The palette picture is its own input: pixel k must match entry k. Two equal entries would break
// this, since the lower one wins a tie, so the test also shows that the shipped palette has 192
// different colours.
TEST_F(Tiledrop, DefaultPaletteMatchesEveryEntryToItsOwnWord) {
  std::string palette = std::string(TILEDROP_PATH);
  // Keeps the program's folder with its slash and adds the palette's name. Were there no slash,
  // rfind would give npos, and adding one wraps to zero, which leaves the bare name.
  palette = palette.substr(0, palette.rfind('/') + 1) + DEFAULT_PALETTE;
  std::vector<int> words;
  for (int k = 0; k < 192; ++k) words.push_back(word_of(k));
  ProcessResult result = tiledrop({palette, "-W192", "-H1", "-D"});
  // The palette is passed with its full path, so the header must show that path. The extra braces
  // make the 192 words a single row.
  expect_output(result, BANNER + tile_text(palette, 0, 0, {words}, true));

  // The two ends of the scale: black gives 0x4F, and white gives 0xFF, the word of the last entry,
  // 191.
  Picture ends(2, 1, BLACK);
  ends.at(1, 0) = WHITE;
  write("ends.bmp", ends);
  expect_output(tiledrop({"ends.bmp", "-W2", "-H1"}),
                BANNER + tile_text("ends.bmp", 0, 0, {{0x4F, 0xFF}}));
}

// With a border each cell takes 8 + 1 pixels and the first starts at 1, so cell (1, 1) covers 10
// to 17 in each direction. Without one it covers 8 to 15.
TEST_F(Tiledrop, BorderMovesTheCellPastTheGridLines) {
  // Marks at the corners of the cell (1, 1) with and without a one-pixel border.
  Picture picture(24, 24, test_entry(0));
  // The four marks are the first and last pixels of the two cells, each with its own entry. Being
  // one pixel off in either mode loses a mark or moves it.
  picture.at(10, 10) = test_entry(1);
  picture.at(17, 17) = test_entry(3);
  picture.at(8, 8) = test_entry(2);
  picture.at(15, 15) = test_entry(4);
  write("grid.bmp", picture);

  // Positions count from the cell's corner at (10, 10): the mark at (15, 15) lands at [5][5], and
  // the one at (17, 17) at [7][7]. The mark at (8, 8) lies outside and must not show.
  Words bordered = uniform(8, 8, 0x40);
  bordered[0][0] = 0x50;
  bordered[5][5] = 0x80;  // (15, 15) lies inside the bordered cell too
  bordered[7][7] = 0x70;
  expect_output(tiledrop({"grid.bmp", "-Ppal.bmp", "-B", "-XY1,1"}),
                BANNER + tile_text("grid.bmp", 1, 1, bordered));

  // Counted from (8, 8), the mark at (10, 10) lands at [2][2]. The mark at (17, 17) is now outside
  // the cell.
  Words plain = uniform(8, 8, 0x40);
  plain[0][0] = 0x60;
  plain[2][2] = 0x50;
  plain[7][7] = 0x80;
  expect_output(tiledrop({"grid.bmp", "-Ppal.bmp", "-XY1,1"}),
                BANNER + tile_text("grid.bmp", 1, 1, plain));
}

// The two marked rows have no word in common and neither reads the same backwards, so each of the
// four flip settings gives a different result.
TEST_F(Tiledrop, FlipsReverseColumnsAndRows) {
  // First row entries 1 to 8, last row entries 12 to 19, zero elsewhere.
  Picture picture(8, 8, test_entry(0));
  // The background is entry 0, whose word is 0x40. The first row becomes 0x50 to 0xC0 and the last
  // row 0x41 to 0xB1.
  std::vector<int> first, last, zero(8, 0x40);
  for (int x = 0; x < 8; ++x) {
    picture.at(x, 0) = test_entry(1 + x);
    picture.at(x, 7) = test_entry(12 + x);
    first.push_back(word_of(1 + x));
    last.push_back(word_of(12 + x));
  }
  write("flip.bmp", picture);
  // Works on copies, so first and last keep their order for the other cases.
  auto reversed = [](std::vector<int> v) { return std::vector<int>(v.rbegin(), v.rend()); };
  // Builds the full tile from its top and bottom rows. The six rows between are alike, so a
  // vertical flip shows in the outer two alone.
  auto rows = [&](std::vector<int> top, std::vector<int> bottom) {
    Words words(8, zero);
    words[0] = top;
    words[7] = bottom;
    return words;
  };
  // Ties the words to numbers worked out by hand: entry 1 is (1 + 4) * 16 = 0x50 and entry 8 is (8
  // + 4) * 16 = 0xC0. Without this, an error in word_of would pass into each expected result.
  ASSERT_EQ(first[0], 0x50);
  ASSERT_EQ(first[7], 0xC0);
  const std::vector<std::pair<std::vector<std::string>, Words>> cases = {
      {{}, rows(first, last)},
      {{"-FX"}, rows(reversed(first), reversed(last))},
      {{"-FY"}, rows(last, first)},
      {{"-FX", "-FY"}, rows(reversed(last), reversed(first))},
  };
  for (const auto& [flags, words] : cases) {
    std::vector<std::string> args{"flip.bmp", "-Ppal.bmp"};
    args.insert(args.end(), flags.begin(), flags.end());
    SCOPED_TRACE(testing::PrintToString(args));
    expect_output(tiledrop(args), BANNER + tile_text("flip.bmp", 0, 0, words));
  }
}

TEST_F(Tiledrop, AlphaMapperAndVgaColours) {
  Picture ntsc(2, 1, BLACK);
  ntsc.at(1, 0) = WHITE;
  write("ntsc.bmp", ntsc);
  // Pixel 4 is not set below and so stays black, which gives the 0x00 in the fifth place of the
  // expected values.
  Picture vga(6, 1, BLACK);
  vga.at(0, 0) = Colour{255, 0, 0};
  vga.at(1, 0) = Colour{0, 255, 0};
  vga.at(2, 0) = Colour{0, 0, 255};
  vga.at(3, 0) = WHITE;
  // One level per channel, so the place of each shows: the top two bits are 1, 2 and 3, and 1 + 2
  // * 4 + 3 * 16 = 57, or 0x39. Red takes the lowest two bits, green the next two and blue the two
  // above.
  vga.at(5, 0) = Colour{0x40, 0x80, 0xC0};
  write("vga.bmp", vga);
  struct Case {
    std::vector<std::string> args;
    std::string values;
  };
  // The -A number is read as decimal and compared with the whole word. "0x4F" stops at the x and
  // gives 0, -1 matches nothing, and 335, which is 256 + 79, is not cut down to 79. In VGA mode
  // the mapper has no effect: -A3 leaves the 0x03 of pure red in place.
  const std::vector<Case> cases = {
      {{"ntsc.bmp", "-W2", "-H1", "-A79"}, "0x00,0xFF,"},
      {{"ntsc.bmp", "-W2", "-H1", "-A255"}, "0x4F,0x00,"},
      {{"ntsc.bmp", "-W2", "-H1", "-A0x4F"}, "0x4F,0xFF,"},
      {{"ntsc.bmp", "-W2", "-H1", "-A-1"}, "0x4F,0xFF,"},
      {{"ntsc.bmp", "-W2", "-H1", "-A335"}, "0x4F,0xFF,"},
      {{"vga.bmp", "-W6", "-H1", "-VGA"}, "0x03,0x0C,0x30,0x3F,0x00,0x39,"},
      {{"vga.bmp", "-W6", "-H1", "-VGA", "-A79"}, "0x03,0x0C,0x30,0x3F,0x00,0x39,"},
      {{"vga.bmp", "-W6", "-H1", "-VGA", "-A3"}, "0x03,0x0C,0x30,0x3F,0x00,0x39,"},
      {{"vga.bmp", "-W6", "-H1", "-vga", "-D"}, "3,12,48,63,0,57,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Each of the two pictures is one row high and is taken whole, so the size follows from the
    // file's name.
    std::string size = c.args[0] == "vga.bmp" ? "(6, 1)" : "(2, 1)";
    expect_output(tiledrop(c.args), std::string(BANNER) + "\n\n// Tile extracted from file \"" +
                                        c.args[0] + "\" at tile=(0, 0), size=" + size + "\n" +
                                        c.values + "\n");
  }
}

TEST_F(Tiledrop, EqualPaletteEntriesMatchTheLowerOne) {
  Picture palette = test_palette();
  // Entry 19 now repeats entry 7's colour. The lower entry gives 0xB0 and the higher would give
  // 0xB1, so the word shows which of the two the search kept.
  palette.at(19, 0) = test_entry(7);
  write("tied.bmp", palette);
  Picture picture(5, 1, BLACK);
  // The other picks are the first entry, both sides of the step from hue 0 to hue 1 (11 and 12),
  // and the last entry.
  const int entries[] = {7, 0, 11, 12, 191};
  for (int x = 0; x < 5; ++x) picture.at(x, 0) = test_entry(entries[x]);
  write("pick.bmp", picture);
  expect_output(tiledrop({"pick.bmp", "-Ptied.bmp", "-W5", "-H1"}),
                BANNER + tile_text("pick.bmp", 0, 0, {{0xB0, 0x40, 0xF0, 0x41, 0xFF}}));
}

// One 7 by 3 picture of 21 palette entries, stored in every form the loader
// takes; each must give the same words. Seven pixels leave fill bytes in every
// stored row, and 21 colours make ImageMagick write 8 bits per pixel.
TEST_F(Tiledrop, EveryStoredFormGivesThePicturesWords) {
  Picture picture(7, 3, BLACK);
  Words words(3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      // Steps of five spread the 21 pixels over entries 0 to 100, so neighbours differ in both row
      // and column. A row stored upside down or shifted by its fill cannot give the same words.
      picture.at(x, y) = test_entry(5 * (x + 7 * y));
      words[y].push_back(word_of(5 * (x + 7 * y)));
    }
  struct Form {
    const char* name;
    int bits;
    uint32_t info_size;
  };
  std::vector<Form> forms;
  // Writes the picture in one form and notes which header values the file must show when the loop
  // below reads it back.
  auto own = [&](const char* name, BmpForm form) {
    write(name, picture, form);
    forms.push_back({name, form.bits_per_pixel, form.info_size});
  };
  own("own24.bmp", {});
  // The three values are the bits per pixel, whether the rows are stored top-down, and the size of
  // the information header.
  own("own24-top-down.bmp", {24, true, 40});
  own("own24-v4.bmp", {24, false, 108});
  own("own8.bmp", {8, false, 40});
  own("own8-top-down.bmp", {8, true, 40});
  own("own8-v5.bmp", {8, false, 124});
  // The same for ImageMagick's encoder. The expected bits and header size are given by hand,
  // because ImageMagick picks them itself from the type and format.
  auto magick = [&](const char* name, const char* type, const char* format, int bits,
                    uint32_t info_size) {
    convert(name, picture, type, format);
    forms.push_back({name, bits, info_size});
  };
  if (HAVE_CONVERT) {
    magick("im-bmp3-24.bmp", "truecolor", "BMP3", 24, 40);
    magick("im-bmp3-8.bmp", "palette", "BMP3", 8, 40);
    magick("im-bmp4-24.bmp", "truecolor", "BMP", 24, 124);
    magick("im-bmp4-8.bmp", "palette", "BMP", 8, 124);
    // ImageMagick reads our top-down file and writes it back bottom-up.
    ProcessResult rewritten =
        run_in_dir({CONVERT_PATH, "own24-top-down.bmp", "BMP3:im-from-top-down.bmp"}, "");
    ASSERT_EQ(rewritten.exit_status, 0) << rewritten.err;
    forms.push_back({"im-from-top-down.bmp", 24, 40});
  }

  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // The file really is of the form it stands for.
    std::string bytes = testsupport::read_file(dir.file(form.name));
    // The checks below index up to byte 28, so a file that is missing or cut short must end the
    // test here.
    ASSERT_GT(bytes.size(), 30u);
    // Offset 28 holds the low byte of the bits per pixel and offset 14 that of the header size.
    // The sizes used, 40, 108 and 124, fit in one byte.
    ASSERT_EQ(static_cast<uint8_t>(bytes[28]), form.bits);
    ASSERT_EQ(static_cast<uint8_t>(bytes[14]), form.info_size);
    expect_output(tiledrop({form.name, "-Ppal.bmp", "-W7", "-H3"}),
                  BANNER + tile_text(form.name, 0, 0, words));
  }
}

// Three pixels take 9 bytes and are stored as 12. A loader that forgot the 3 fill bytes would
// shift each later row by exactly one pixel and still show plausible colours, so the nine pixels
// all differ.
TEST_F(Tiledrop, ThreePixelWideRowsStayAligned) {
  Picture picture(3, 3, BLACK);
  Words words(3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      picture.at(x, y) = test_entry(20 + x + 3 * y);
      words[y].push_back(word_of(20 + x + 3 * y));
    }
  write("narrow.bmp", picture);
  std::vector<std::string> names = {"narrow.bmp"};
  if (HAVE_CONVERT) {
    convert("im-narrow.bmp", picture, "truecolor", "BMP3");
    names.push_back("im-narrow.bmp");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    expect_output(tiledrop({name, "-Ppal.bmp", "-W3", "-H3"}),
                  BANNER + tile_text(name, 0, 0, words));
  }
}

TEST_F(Tiledrop, VerboseReportsLoadsAndEveryPixel) {
  // Bottom-left pixel stored first as blue 0x10, green 0x20, red 0x30.
  Picture picture(2, 2, test_entry(5));
  // This colour is no palette entry, so the report must show a nearest match rather than an exact
  // one. It comes out as [48, 32, 16], and entry 146 gives level 146 % 12 + 4 = 6 and hue 146 / 12
  // = 12, so 6C.
  picture.at(0, 1) = Colour{0x30, 0x20, 0x10};
  picture.at(1, 1) = test_entry(191);
  // The same picture is stored in both depths. The load report describes the decoded picture: it
  // says 24 bits and 2 * 2 * 3 = 12 bytes both times.
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    write("v.bmp", picture, {bits, false, 40});
    // The number of colours is the one value that still tells the stored form: the 8-bit file has
    // a table of the picture's three colours, the 24-bit one has none.
    std::string colours = bits == 8 ? "3" : "0";
    // The palette is reported before the picture, then come the banner, the search lines of each
    // row and at last the tile. Inside the search lines the word is in hex without a prefix, and
    // the entry number is padded to two places.
    std::string expected =
        "\nfilename:pal.bmp \nsize=576 \nwidth=192 \nheight=1 \nbitsperpixel=24 \ncolors=0 "
        "\nimpcolors=0\n"
        "\nfilename:v.bmp \nsize=12 \nwidth=2 \nheight=2 \nbitsperpixel=24 \ncolors=" +
        colours + " \nimpcolors=0\n" + BANNER +
        "\n"
        "\nSearching at p(0, 0) for [5, 185, 250] | Found best match at palette entry  5, "
        "| Best match converted to NTSC format = 90, "
        "\nSearching at p(1, 0) for [5, 185, 250] | Found best match at palette entry  5, "
        "| Best match converted to NTSC format = 90, "
        "\n"
        "\nSearching at p(0, 1) for [48, 32, 16] | Found best match at palette entry 146, "
        "| Best match converted to NTSC format = 6C, "
        "\nSearching at p(1, 1) for [191, 155, 64] | Found best match at palette entry 191, "
        "| Best match converted to NTSC format = FF, "
        "\n\n" +
        tile_text("v.bmp", 0, 0, {{0x90, 0x90}, {0x6C, 0xFF}});
    expect_output(tiledrop({"v.bmp", "-Ppal.bmp", "-W2", "-H2", "-V"}), expected);
  }
}

TEST_F(Tiledrop, InteractivePromptAnsweredByAScript) {
  // The output up to and including the first prompt, before any input is read.
  const std::string intro = std::string(BANNER) + "\nEntering interactive mode...\n" + PROMPT;
  // Each tile that was printed is followed by a new prompt, also when the input ends there.
  auto tile = [](int c, int r) {
    return tile_text("sheet.bmp", c, r, uniform(8, 8, word_of(c + 4 * r))) + PROMPT;
  };
  struct Case {
    std::string input;
    std::string out;
  };
  // Numbers are separated by any white space, not by lines: "3 2  2 0" is two requests and "2\n1"
  // is one. A first number of -1 ends the run whatever the second is, so the "1 1" after "-1 7" is
  // not answered. The comma in "1,1" is no number and ends the run before any tile.
  const std::vector<Case> cases = {
      {"1 0\n0 1\n-1 -1\n", intro + tile(1, 0) + tile(0, 1)},
      {"3 2  2 0\n-1 7\n1 1\n", intro + tile(3, 2) + tile(2, 0)},
      {"2\n1\n", intro + tile(2, 1)},                // the end of input ends the run
      {"1 1\nq\n0 0\n", intro + tile(1, 1)},         // so does input that is no number
      {"1,1\n", intro},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    expect_output(tiledrop({"sheet.bmp", "-Ppal.bmp", "-I"}, c.input), c.out);
  }
  // A tile outside the picture is refused, the prompt comes back, and the run fails.
  ProcessResult result = tiledrop({"sheet.bmp", "-Ppal.bmp", "-I"}, "4 0\n0 0\n-1 -1\n");
  // The refused tile puts nothing on standard output, so the prompt of the intro is followed
  // directly by another one. Only then comes tile (0, 0).
  EXPECT_EQ(result.out, intro + PROMPT + tile(0, 0));
  EXPECT_EQ(result.err, "\nTile (4, 0) reaches outside the picture of 32x24 pixels!\n");
  // The failure is remembered: a good tile and a proper exit afterwards do not bring the status
  // back to 0.
  EXPECT_EQ(result.exit_status, 1);
}

// Tiles before the bad one stay in the output, the bad one is named on standard error, and nothing
// after it is taken.
TEST_F(Tiledrop, ScanStopsAtATileOutsideThePicture) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> tiles;
    std::string error;
  };
  const std::string tile_4_0 = "\nTile (4, 0) reaches outside the picture of 32x24 pixels!\n";
  // With "-TW5" the fifth column would start at x = 32, the picture's width. The default set is
  // one tile wide, so "-ST0,2 -C2" steps down to row 3, at y = 24. The huge coordinates would
  // overflow an int when multiplied by 8, so a wrapped product must not pass as being inside. A
  // number too large for an int is held at 2147483647.
  const std::vector<Case> cases = {
      {{"-TW5", "-C6"}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, tile_4_0},
      {{"-ST0,2", "-C2"}, {{0, 2}}, "\nTile (0, 3) reaches outside the picture of 32x24 pixels!\n"},
      {{"-XY-1,0"}, {}, "\nTile (-1, 0) reaches outside the picture of 32x24 pixels!\n"},
      {{"-XY2147483647,0"}, {},
       "\nTile (2147483647, 0) reaches outside the picture of 32x24 pixels!\n"},
      {{"-XY0,99999999999"}, {},
       "\nTile (0, 2147483647) reaches outside the picture of 32x24 pixels!\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"sheet.bmp", "-Ppal.bmp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(testing::PrintToString(args));
    ProcessResult result = tiledrop(args);
    EXPECT_EQ(result.out, sheet_tiles(c.tiles));
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.exit_status, 1);
  }
  // With a border the fourth cell of a row starts at x = 28 and reaches past 32.
  ProcessResult bordered = tiledrop({"sheet.bmp", "-Ppal.bmp", "-B", "-TW4", "-C4"});
  // The cell covers 28 to 35. The same command without -B would fit, since the plain fourth tile
  // ends at 31.
  EXPECT_EQ(bordered.err, "\nTile (3, 0) reaches outside the picture of 32x24 pixels!\n");
  EXPECT_EQ(bordered.exit_status, 1);
}

// The limit is on the product of width and height, not on either side: 64 * 64 and 4096 * 1 both
// reach it exactly. The next test has 65 * 64 = 4160 refused.
TEST_F(Tiledrop, LargestTileIs4096Pixels) {
  write("big.bmp", Picture(64, 64, BLACK));
  expect_output(tiledrop({"big.bmp", "-W64", "-H64"}),
                BANNER + tile_text("big.bmp", 0, 0, uniform(64, 64, 0x4F)));
  write("wide.bmp", Picture(4096, 1, BLACK));
  expect_output(tiledrop({"wide.bmp", "-W4096", "-H1"}),
                BANNER + tile_text("wide.bmp", 0, 0, uniform(4096, 1, 0x4F)));
}

TEST_F(Tiledrop, ErrorsGoToStandardErrorWithStatusOne) {
  // One colour short of the 192 that a palette must hold, which tests the exact edge of that
  // check.
  write("small-palette.bmp", Picture(191, 1, WHITE));
  dir.write("notes.txt", "pictures only\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The general line comes first, then the file's name as it was given and the reason.
  auto file_error = [](const std::string& name, const std::string& reason) {
    return "\nFile open error!\n" + name + ": " + reason + "\n";
  };
  // The caller puts the tile's size in front of this, as the program read it from the flags, so
  // negative values must show with their sign.
  const std::string size_error = " refused: a tile holds 1 to 4096 pixels!\n";
  // The system's own reasons. Windows takes a "?" or a separator after a
  // file's name for a bad name.
#ifdef _WIN32
  const std::string bad_name = "Invalid argument", not_a_folder = "Invalid argument";
#else
  const std::string bad_name = "no such file", not_a_folder = "Not a directory";
  // A pipe that nobody writes to. A plain open for reading would wait on it for ever, so a wrong
  // check here shows as a test that hangs.
  ASSERT_EQ(mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
#endif
  const std::string a_folder = "not a regular file";
  // The cases also fix the order of the checks. A bad -XY or -ST is reported before the input file
  // is opened, so "missing.bmp -XY3" gives the parser error, and a bad -ST counts even where -XY
  // overrides it. A flag warning comes before the file error. "-help" after a file is the flag -H
  // with no number in it, which gives a height of 0.
  std::vector<Case> cases = {
      {{"missing.bmp"}, file_error("missing.bmp", "no such file")},
      {{"-?", "sheet.bmp"},
       "Warning: unknown flag sheet.bmp ignored\n" + file_error("-?", bad_name)},
      {{"pal.bmp/"}, file_error("pal.bmp/", not_a_folder)},
      {{"."}, file_error(".", a_folder)},
      {{"notes.txt"}, file_error("notes.txt", "not a BMP or PNG picture")},
      {{"sheet.bmp", "-XY3"}, "\nParser error on -XY flag!\n"},
      {{"missing.bmp", "-XY3"}, "\nParser error on -XY flag!\n"},
      {{"sheet.bmp", "-ST2", "-XY1,1"}, "\nParser error on -ST flag!\n"},
      {{"sheet.bmp", "-W65", "-H64"}, "\nTile size (65, 64)" + size_error},
      {{"sheet.bmp", "-W0"}, "\nTile size (0, 8)" + size_error},
      {{"sheet.bmp", "-W-8", "-H-8"}, "\nTile size (-8, -8)" + size_error},
      {{"sheet.bmp", "-help"}, "\nTile size (8, 0)" + size_error},
      {{"sheet.bmp", "-Pnothing.bmp"}, not_found(TILEDROP_PATH, "nothing.bmp")},
      {{"sheet.bmp", "-Psheet.bmp/"},
       "\nPalette file open error: sheet.bmp/!\nsheet.bmp/: " + not_a_folder + "\n"},
      {{"sheet.bmp", "-Pnotes.txt"},
       "\nPalette file open error: notes.txt!\nnotes.txt: not a BMP or PNG picture\n"},
      {{"sheet.bmp", "-Psmall-palette.bmp"},
       "\nPalette file small-palette.bmp holds fewer than 192 colours!\n"},
  };
#ifndef _WIN32
  // Neither waits for a writer nor reads without end.
  cases.push_back({{"pipe.bmp"}, file_error("pipe.bmp", "not a regular file")});
  // This device never ends, so reading it until its end would not return. It must be refused by
  // its kind before any reading.
  cases.push_back({{"/dev/zero"}, file_error("/dev/zero", "not a regular file")});
  // A pipe among the palette places is not used as a palette. The report lists the places as for a
  // missing file and then adds why this one was passed over.
  cases.push_back({{"sheet.bmp", "-Ppipe.bmp"},
                   not_found(TILEDROP_PATH, "pipe.bmp") + "pipe.bmp: not a regular file\n"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    expect_error(tiledrop(c.args), c.error);
  }
}

// An unknown flag is still ignored, but named on standard error; "-P file"
// with a space reads like "-Pfile".
TEST_F(Tiledrop, UnknownFlagsWarnAndPaletteNameAfterASpace) {
  // This run is the model for those below: the other spellings must give the same standard output.
  ProcessResult attached = tiledrop({"sheet.bmp", "-Ppal.bmp"});
  expect_output(attached, sheet_tiles({{0, 0}}));
  // Both an unknown flag and a stray word after the input file are named, in the order of the
  // command line. The palette flag between them still counts.
  ProcessResult unknown = tiledrop({"sheet.bmp", "-Q", "-Ppal.bmp", "extra"});
  EXPECT_EQ(unknown.out, attached.out);
  EXPECT_EQ(unknown.err, "Warning: unknown flag -Q ignored\nWarning: unknown flag extra ignored\n");
  EXPECT_EQ(unknown.exit_status, 0);

  expect_output(tiledrop({"sheet.bmp", "-P", "pal.bmp"}), attached.out);
  expect_output(tiledrop({"sheet.bmp", "-p", "pal.bmp", "-TW4", "-C2"}),
                sheet_tiles({{0, 0}, {1, 0}}));
  // With nothing after it, "-P" names no file, and the run goes on with the default palette
  // instead of failing.
  ProcessResult with_default = tiledrop({"sheet.bmp", "-P"});
  EXPECT_EQ(with_default.exit_status, 0);
  EXPECT_NE(with_default.out, attached.out);  // the default palette gives other words
  // A flag after "-P" stays a flag.
  expect_output(tiledrop({"sheet.bmp", "-P", "-D"}), tiledrop({"sheet.bmp", "-D"}).out);
}

// Output that could not be written (a full disk) fails the run: the
// redirected file holds less than tiledrop printed.
TEST_F(Tiledrop, LostOutputEndsWithStatusOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that is always full";
#endif
  // Two ways to print a lot or a little: a scan of the twelve tiles and the help text. Losing
  // either must count as a failure.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"sheet.bmp", "-TW4", "-C12"},
                                               std::vector<std::string>{}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    // The shell only sets up the redirection. The program's path arrives as $0 and its arguments
    // as "$@", so no quoting is needed, and exec puts tiledrop in the shell's place, so the status
    // is tiledrop's own.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", TILEDROP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = run_in_dir(argv, "");
    // Writes to /dev/full fail as on a full disk. Buffered output may meet that failure only when
    // it is flushed, so the result has to be checked at the end of the run as well.
    EXPECT_EQ(result.err, "\nOutput write error!\n");
    EXPECT_EQ(result.exit_status, 1);
  }
}

// Each case spoils one thing in a sound 4 by 4 file; every one must be refused.
TEST_F(Tiledrop, InconsistentFilesAreRefused) {
  Picture picture(4, 4, test_entry(9));
  // 14 + 40 bytes of headers and 4 rows of 12 bytes make 102 bytes. The offsets and lengths in the
  // reasons below follow from this.
  const std::string good24 = bmp_bytes(picture);
  // 54 bytes of headers, 4 for the one colour and 4 rows of 4 bytes make 74, with the pixels
  // starting at 58.
  const std::string good8 = bmp_bytes(picture, {8, false, 40});  // one colour-table entry
  dir.write("good24.bmp", good24);
  dir.write("good8.bmp", good8);
  // Both files must decode before they are spoiled. Otherwise a refusal below might come from
  // something other than the changed bytes.
  for (const char* name : {"good24.bmp", "good8.bmp"})
    expect_output(tiledrop({name, "-Ppal.bmp", "-W4", "-H4"}),
                  BANNER + tile_text(name, 0, 0, uniform(4, 4, word_of(9))));

  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // Takes the file by value, so the good one stays as it is and changes can be nested, as in the
  // case that sets both width and height.
  auto patched32 = [](std::string bytes, size_t offset, uint32_t value) {
    put_u32(bytes, offset, value);
    return bytes;
  };
  auto patched16 = [](std::string bytes, size_t offset, uint16_t value) {
    put_u16(bytes, offset, value);
    return bytes;
  };
  const std::string short_pixels = "damaged picture: the pixel array is cut short (4 rows of ";
  // Offsets in the file: pixel start at 10, header size at 14, width at 18, height at 22, bits at
  // 28, compression at 30 and number of colours at 46. At 32 bits a row needs 16 bytes and four
  // rows need 64, but the file holds 48. The width 2097152 times 16 is 33554432, twice the limit.
  // A height of -2147483648 has no positive counterpart in 32 bits, so it must be refused before
  // its sign is changed.
  const std::vector<Case> cases = {
      {"empty file", "", "not a BMP or PNG picture"},
      {"only the file header", good24.substr(0, 14), "damaged picture: the headers are cut short"},
      {"not BM", "BN" + good24.substr(2), "not a BMP or PNG picture"},
      {"zeros run-length decoded", patched32(good8, 30, 1),
       "damaged picture: the run-length data are cut short"},
      {"bit fields at 24 bits", patched32(good24, 30, 3),
       "damaged picture: 24 bits per pixel with compression 3"},
      {"JPEG inside", patched32(good24, 30, 4), "JPEG- or PNG-compressed BMP is not supported"},
      {"PNG inside", patched32(good24, 30, 5), "JPEG- or PNG-compressed BMP is not supported"},
      {"unknown compression", patched32(good24, 30, 7), "damaged picture: unknown compression 7"},
      {"2 bits per pixel", patched16(good8, 28, 2), "damaged picture: 2 bits per pixel with compression 0"},
      {"32 bits per pixel", patched16(good24, 28, 32), short_pixels + "16 bytes, the file holds 48)"},
      {"core header over a 40-byte one", patched32(good24, 14, 12),
       "damaged picture: 0 bits per pixel with compression 0"},
      {"header of 20 bytes", patched32(good24, 14, 20),
       "damaged picture: information header of 20 bytes"},
      {"header larger than the file", patched32(good24, 14, 4000),
       "damaged picture: the headers are cut short"},
      {"zero width", patched32(good24, 18, 0), "damaged picture: width 0, height 4"},
      {"negative width", patched32(good24, 18, static_cast<uint32_t>(-4)),
       "damaged picture: width -4, height 4"},
      {"zero height", patched32(good24, 22, 0), "damaged picture: width 4, height 0"},
      {"most negative height", patched32(good24, 22, 0x80000000u),
       "damaged picture: width 4, height -2147483648"},
      {"width beyond the data", patched32(patched32(good24, 18, 0x200000), 22, 16),
       "picture of 2097152x16 pixels is too large (at most 16777216)"},
      {"height beyond the data", patched32(good24, 22, 0x7FFFFFFF),
       "picture of 4x2147483647 pixels is too large (at most 16777216)"},
      {"top-down height beyond the data", patched32(good24, 22, static_cast<uint32_t>(-5)),
       "damaged picture: the pixel array is cut short (5 rows of 12 bytes, the file holds 48)"},
      {"pixel data cut short", good24.substr(0, good24.size() - 1),
       short_pixels + "12 bytes, the file holds 47)"},
      {"pixel offset past the end", patched32(good24, 10, static_cast<uint32_t>(good24.size() + 1)),
       "damaged picture: pixel data at offset 103, outside 54 to 102"},
      {"pixel offset inside the header", patched32(good24, 10, 20),
       "damaged picture: pixel data at offset 20, outside 54 to 102"},
      {"pixel offset inside the colour table", patched32(good8, 10, 14 + 40 + 2),
       "damaged picture: pixel data at offset 56, outside 58 to 74"},
      {"colour table larger than 256", patched32(good8, 46, 257),
       "damaged picture: colour table of 257 entries"},
      {"colour table past the end", patched32(good8, 46, 256),
       "damaged picture: the colour table is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("bad.bmp", c.bytes);
    // The tile fits the sound picture, so the refusal has to come from the file and not from the
    // tile's size.
    expect_error(tiledrop({"bad.bmp", "-Ppal.bmp", "-W4", "-H4"}),
                 "\nFile open error!\nbad.bmp: " + c.reason + "\n");
  }
}

// The palette of the form tests: 192 points of a grid of six levels (steps of
// 51), so a colour up to 11 off in each channel still finds its own point when
// a 4-bit channel adds 8 more.
Colour grid_entry(int k) {
  // The number is read as three digits to the base 6, red the highest. Entry 100 has the digits 2,
  // 4 and 4, which gives (102, 204, 204). The points are 51 apart, so a colour stays nearest to
  // its own as long as each channel is less than 25.5 off.
  return Colour{static_cast<uint8_t>(k / 36 % 6 * 51), static_cast<uint8_t>(k / 6 % 6 * 51),
                static_cast<uint8_t>(k % 6 * 51)};
}

// Levels 0 and 255 lie on the edge, where an offset would wrap around in a byte and land at the
// other end. Holding the value at the edge only brings it nearer to its grid level.
uint8_t nudged(int level, int offset) {
  return static_cast<uint8_t>(std::min(255, std::max(0, level + offset)));
}

// Colour c of a test picture: near grid entry entry_of(c), up to 11 off per channel.
int entry_of(int c) { return (c * 37 + 11) % 192; }
// Colour 0 belongs to entry 11, the point (0, 51, 255). The offsets -11, -4 and 3 make it (0, 47,
// 255), the outer two channels being held at the edge.
Colour near_grid(int c) {
  Colour point = grid_entry(entry_of(c));
  // Gives -11 to 11. The three channels use neighbouring values of j, so they are moved by
  // different amounts.
  auto offset = [](int j) { return j * 7 % 23 - 11; };
  return Colour{nudged(point.red, offset(c)), nudged(point.green, offset(c + 1)),
                nudged(point.blue, offset(c + 2))};
}

const int FORM_WIDTH = 7;  // odd: every stored row has fill, and IM's RLE runs cover it
// 7 * 6 = 42 pixels, so the largest set of 40 colours appears in full and its first two colours
// come twice.
const int FORM_HEIGHT = 6;

// `colours` near-grid colours, pixel i taking colour i mod `colours`; with
// `colours` 0 four exact greys instead.
Picture form_picture(int colours) {
  Picture picture(FORM_WIDTH, FORM_HEIGHT, BLACK);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    // The greys 0, 85, 170 and 255 are the four levels that two bits can hold exactly, so storing
    // them with 2, 8 or 16 bits loses nothing.
    uint8_t grey = static_cast<uint8_t>(i % 4 * 85);
    // With zero colours the remainder is not computed, since only the chosen side of the condition
    // is evaluated.
    picture.pixels[i] = colours ? near_grid(static_cast<int>(i % colours)) : Colour{grey, grey, grey};
  }
  return picture;
}

// Every form ImageMagick writes, of one picture each: tiledrop's output must
// equal its output for the same picture as an uncompressed 24-bit BMP, and for
// indexed forms as an uncompressed 8-bit BMP. The run maps the colour word of
// colour 0 to 0, and pixel 1 is fully transparent where the form has alpha.
TEST_F(Tiledrop, EveryFormImageMagickWritesGivesTheSameWords) {
  if (!HAVE_CONVERT) GTEST_SKIP() << "no ImageMagick to run";
  Picture grid(192, 1, BLACK);
  for (int k = 0; k < 192; ++k) grid.at(k, 0) = grid_entry(k);
  write("grid.bmp", grid);
  // Colour 0 lies at entry 11, whose word is (11 + 4) * 16 = 240. No other entry has this word, so
  // -A240 clears the pixels of that colour alone.
  const int alpha_word = word_of(entry_of(0));
  const std::vector<std::string> options{"-Pgrid.bmp", "-W7", "-H6",
                                         "-A" + std::to_string(alpha_word)};
  // Runs each file with the same palette, size and mapping, so two outputs can differ only by the
  // file's name and its pixels.
  auto words_of = [&](const std::string& name) {
    std::vector<std::string> args{name};
    args.insert(args.end(), options.begin(), options.end());
    return tiledrop(args);
  };

  struct Form {
    const char* name;   // also ImageMagick's output format before the colon
    int colours;        // of the picture; 0 for the greys
    bool alpha;         // made from the picture with its transparent pixel
    std::vector<std::string> magick;
    // Pairs of an offset and the byte expected there. ImageMagick may choose another form than the
    // one asked for, and the words alone would not show it.
    std::vector<std::pair<size_t, int>> marks;  // file bytes that show the form
  };
  const std::vector<std::string> palette{"-type", "palette", "-compress", "none"};
  const std::vector<std::string> rle{"-type", "palette", "-compress", "RLE"};
  const std::vector<std::string> truecolour{"-type", "truecolor"};
  auto subtype = [](const char* name) {
    return std::vector<std::string>{"-define", std::string("bmp:subtype=") + name};
  };
  auto png_depth = [](const char* depth) {
    return std::vector<std::string>{"-define", std::string("png:bit-depth=") + depth};
  };
  auto grey = [](const char* depth, const char* colour_type) {
    return std::vector<std::string>{"-define", std::string("png:bit-depth=") + depth, "-define",
                                    std::string("png:color-type=") + colour_type};
  };
  // BMP: header size at 14, bits per pixel at 28 (24 in the 12-byte header),
  // compression at 30. PNG: bit depth at 24, colour type at 25, interlace at 28.
  const std::vector<Form> forms = {
      {"BMP2:bmp2-1.bmp", 2, false, palette, {{14, 12}, {24, 1}}},
      {"BMP3:bmp3-1.bmp", 2, false, palette, {{14, 40}, {28, 1}, {30, 0}}},
      {"BMP:bmp4-1.bmp", 2, false, palette, {{14, 124}, {28, 1}, {30, 0}}},
      {"BMP2:bmp2-4.bmp", 12, false, palette, {{14, 12}, {24, 4}}},
      {"BMP3:bmp3-4.bmp", 12, false, palette, {{14, 40}, {28, 4}, {30, 0}}},
      {"BMP:bmp4-4.bmp", 12, false, palette, {{14, 124}, {28, 4}, {30, 0}}},
      {"BMP2:bmp2-8.bmp", 40, false, palette, {{14, 12}, {24, 8}}},
      {"BMP3:bmp3-8.bmp", 40, false, palette, {{14, 40}, {28, 8}, {30, 0}}},
      {"BMP:bmp4-8.bmp", 40, false, palette, {{14, 124}, {28, 8}, {30, 0}}},
      {"BMP3:bmp3-rle8-2.bmp", 2, false, rle, {{14, 40}, {28, 8}, {30, 1}}},
      {"BMP3:bmp3-rle8.bmp", 40, false, rle, {{14, 40}, {28, 8}, {30, 1}}},
      {"BMP:bmp4-rle8.bmp", 12, false, rle, {{14, 124}, {28, 8}, {30, 1}}},
      {"BMP2:bmp2-24.bmp", 40, false, truecolour, {{14, 12}, {24, 24}}},
      {"BMP:bmp4-24.bmp", 40, false, truecolour, {{14, 124}, {28, 24}, {30, 0}}},
      {"BMP:bmp4-565.bmp", 40, false, subtype("RGB565"), {{14, 124}, {28, 16}, {30, 3}}},
      {"BMP:bmp4-555.bmp", 40, false, subtype("RGB555"), {{14, 124}, {28, 16}, {30, 3}}},
      {"BMP:bmp4-4444.bmp", 40, true, subtype("ARGB4444"), {{14, 124}, {28, 16}, {30, 3}}},
      {"BMP:bmp4-1555.bmp", 40, true, subtype("ARGB1555"), {{14, 124}, {28, 16}, {30, 3}}},
      {"BMP3:bmp3-32.bmp", 40, true, {"-define", "bmp3:alpha=true"}, {{14, 40}, {28, 32}, {30, 0}}},
      {"BMP:bmp4-32.bmp", 40, true, {}, {{14, 124}, {28, 32}, {30, 3}}},
      {"PNG8:png8-1.png", 2, false, png_depth("1"), {{24, 1}, {25, 3}}},
      {"PNG8:png8-2.png", 4, false, png_depth("2"), {{24, 2}, {25, 3}}},
      {"PNG8:png8-4.png", 12, true, png_depth("4"), {{24, 4}, {25, 3}}},
      {"PNG8:png8-8.png", 40, true, {}, {{24, 8}, {25, 3}, {28, 0}}},
      {"PNG8:png8-interlaced.png", 40, true, {"-interlace", "PNG"}, {{24, 8}, {25, 3}, {28, 1}}},
      {"PNG24:png24.png", 40, false, {}, {{24, 8}, {25, 2}, {28, 0}}},
      {"PNG24:png24-interlaced.png", 40, false, {"-interlace", "PNG"}, {{24, 8}, {25, 2}, {28, 1}}},
      {"PNG32:png32.png", 40, true, {}, {{24, 8}, {25, 6}}},
      {"PNG48:png48.png", 40, false, {}, {{24, 16}, {25, 2}}},
      {"PNG64:png64.png", 40, true, {"-interlace", "PNG"}, {{24, 16}, {25, 6}, {28, 1}}},
      {"PNG:grey-2.png", 0, false, grey("2", "0"), {{24, 2}, {25, 0}}},
      {"PNG:grey-8.png", 0, false, grey("8", "0"), {{24, 8}, {25, 0}}},
      {"PNG:grey-16.png", 0, false, grey("16", "0"), {{24, 16}, {25, 0}}},
      {"PNG:grey-alpha-8.png", 0, true, grey("8", "4"), {{24, 8}, {25, 4}}},
      {"PNG:grey-alpha-16.png", 0, true, grey("16", "4"), {{24, 16}, {25, 4}}},
  };

  // One set of sources and references for each number of colours that the forms use. The PPM has
  // no alpha, and the PAM has it with pixel 1 transparent.
  for (int colours : {2, 4, 12, 40, 0}) {
    SCOPED_TRACE(colours);
    Picture picture = form_picture(colours);
    std::string tag = std::to_string(colours);
    dir.write("source" + tag + ".ppm", ppm_bytes(picture));
    dir.write("source" + tag + ".pam", pam_bytes(picture, 1));
    // The reference goes through ImageMagick as well, as plain 24-bit BMP without compression, the
    // form that the other tests check against known words.
    ProcessResult made = run_in_dir({CONVERT_PATH, "source" + tag + ".ppm", "-type", "truecolor",
                                     "-compress", "none", "BMP3:reference" + tag + ".bmp"}, "");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    ASSERT_EQ(testsupport::read_file(dir.file("reference" + tag + ".bmp"))[28], 24);
    write("reference" + tag + "-8.bmp", picture, {8, false, 40});
  }
  // The 24-bit reference gives the words the grid says.
  Words expected(FORM_HEIGHT);
  // Works the words out from the grid, without any file. Pixels 0 and 40 both have colour 0 and
  // become 0 through the mapping.
  for (int i = 0; i < FORM_WIDTH * FORM_HEIGHT; ++i) {
    int word = word_of(entry_of(i % 40));
    expected[i / FORM_WIDTH].push_back(word == alpha_word ? 0 : word);
  }
  // Without this check the comparisons below would only show that the forms agree with each other,
  // not that they are right.
  expect_output(words_of("reference40.bmp"), BANNER + tile_text("reference40.bmp", 0, 0, expected));

  for (const Form& form : forms) {
    std::string spec = form.name;
    std::string name = spec.substr(spec.find(':') + 1);
    SCOPED_TRACE(name);
    std::string tag = std::to_string(form.colours);
    // A form with alpha is made from the source that has the transparent pixel, but it is compared
    // with the opaque reference. Transparency must therefore leave the pixel's colour as it is.
    std::vector<std::string> argv{CONVERT_PATH, "source" + tag + (form.alpha ? ".pam" : ".ppm")};
    argv.insert(argv.end(), form.magick.begin(), form.magick.end());
    argv.push_back(spec);
    ProcessResult made = run_in_dir(argv, "");
    ASSERT_EQ(made.exit_status, 0) << made.err;
    std::string bytes = testsupport::read_file(dir.file(name));
    for (const auto& [offset, value] : form.marks) {
      // A fatal check, because the next line reads the byte at this offset.
      ASSERT_GT(bytes.size(), offset);
      EXPECT_EQ(static_cast<uint8_t>(bytes[offset]), value) << "byte " << offset;
    }
    std::string got = words_of(name).out;
    // The outputs name their files, so the reference's quoted name is replaced by the tested one.
    // The rest must then be equal to the last character.
    auto same_words = [&](const std::string& reference) {
      std::string text = words_of(reference).out;
      std::string quoted = "\"" + reference + "\"";
      return text.replace(text.find(quoted), quoted.size(), "\"" + name + "\"");
    };
    EXPECT_EQ(got, same_words("reference" + tag + ".bmp"));
    bool indexed = name.find("png8") == 0 || bytes[28] <= 8 || (bytes[14] == 12 && bytes[24] <= 8);
    if (indexed && form.colours) {
      EXPECT_EQ(got, same_words("reference" + tag + "-8.bmp"));
    }
  }

  // The obvious commands: a palette PNG, and the BMP ImageMagick makes of it
  // when told nothing more (8 bits, run-length encoded).
  ASSERT_EQ(run_in_dir({CONVERT_PATH, "source40.ppm", "PNG8:sprite.png"}, "").exit_status, 0);
  ASSERT_EQ(run_in_dir({CONVERT_PATH, "sprite.png", "sprite.bmp"}, "").exit_status, 0);
  // Compression 1 is the 8-bit run-length form. This makes sure that ImageMagick's default really
  // took the path that is to be tested.
  ASSERT_EQ(testsupport::read_file(dir.file("sprite.bmp"))[30], 1);
  for (const char* name : {"sprite.png", "sprite.bmp"}) {
    SCOPED_TRACE(name);
    expect_output(words_of(name), BANNER + tile_text(name, 0, 0, expected));
  }
}

const Colour A{10, 20, 30}, B{200, 100, 50}, C{0, 255, 128}, D{77, 77, 77};

// Taking ints lets the cases write values above 127 without a cast for each. Every value is cut to
// one byte.
std::string bytes_of(const std::vector<int>& values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// The bytes are made first and then filled two at a time. Fill at the end of a row is not added,
// so the cases give it as an extra zero word.
std::string words16(const std::vector<uint16_t>& words) {
  std::string bytes(words.size() * 2, '\0');
  for (size_t i = 0; i < words.size(); ++i) put_u16(bytes, 2 * i, words[i]);
  return bytes;
}

// after_header is what lies between the information header and the pixels: the colour table, the
// bit-field masks or nothing. The other fields of RawBmp keep their defaults, and callers set them
// afterwards.
RawBmp raw_form(uint32_t info_size, int32_t width, int32_t height, uint16_t bits,
                uint32_t compression, std::string after_header, std::string pixels) {
  RawBmp raw;
  raw.info_size = info_size;
  raw.width = width;
  raw.height = height;
  raw.bits_per_pixel = bits;
  raw.compression = compression;
  raw.after_header = std::move(after_header);
  raw.pixels = std::move(pixels);
  return raw;
}

RawBmp rle_form(int32_t width, int32_t height, uint16_t bits, std::vector<int> data) {
  // Compression 1 is run-length coding with 8 bits and 2 is the one with 4 bits. Index 0 is A and
  // index 3 is D, so the data bytes can be read straight as letters.
  RawBmp raw = raw_form(40, width, height, bits, bits == 8 ? 1 : 2, colour_table({A, B, C, D}),
                        bytes_of(data));
  // A count of zero would stand for a full table of 256 or 16 colours, more than the four that are
  // there.
  raw.colours_used = 4;
  return raw;
}

// Hand-made files of the forms ImageMagick does not write: each decodes to
// exactly the colours given, top row first, as the verbose report shows them.
TEST_F(Tiledrop, HandMadeFormsDecodeToTheirColours) {
  const Colour K = BLACK, W = WHITE;
  struct Case {
    const char* what;
    RawBmp raw;
    int width, height;
    std::vector<Colour> colours;
  };
  // The bytes 0x01 and 0x25 hold the indices 0, 1, 2 and 5. The table has three entries, so the
  // last one finds no colour.
  RawBmp core = raw_form(12, 4, 1, 4, 0, colour_table({A, B, C}, true), bytes_of({0x01, 0x25, 0, 0}));
  // 0xB0 is 10110000 and the top bit of 0x80 is the ninth pixel. The highest bit is the leftmost
  // pixel, and the two zero bytes fill the row to four.
  RawBmp one_bit = raw_form(64, 9, 1, 1, 0, colour_table({A, B}), bytes_of({0xB0, 0x80, 0, 0}));
  one_bit.colours_used = 2;
  RawBmp top_down_bits = raw_form(40, 10, -2, 1, 0, colour_table({C, D}),
                                  bytes_of({0xAA, 0x80, 0, 0, 0x00, 0x40, 0, 0}));
  // In the first pixel red is 1023 of 1023, green 512 and blue 341, which scale to 255, 128 and
  // 85. The second has nothing but its two alpha bits set and must come out black.
  RawBmp in_header = raw_form(56, 2, 1, 32, 3, "", words32({0x3FF80155, 0xC0000000}));
  in_header.header_masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
  // Red is in the lowest byte here, so 0x30000010 is red 16, green 0 and blue 48. A loader that
  // assumed the usual order would swap red and blue.
  RawBmp blue_on_top = raw_form(108, 1, -2, 32, 3, "", words32({0x30000010, 0x0000FF80}));
  blue_on_top.header_masks = {0xFF, 0xFF00, 0xFF000000};
  // Masks in the header count only with bit-field compression: this is 5-5-5.
  RawBmp plain16 = raw_form(52, 2, -1, 16, 0, "", words16({0x7E01, 0x8000}));
  // Read as 5-5-5, 0x7E01 is red 31, green 16 and blue 1, or (255, 132, 8). With the 5-6-5 masks
  // set here red would be only 15. The second pixel has just the unused top bit set and stays
  // black.
  plain16.header_masks = {0xF800, 0x07E0, 0x001F};
  // Channels are scaled to the full range and rounded: with 3-7-6 masks 0xB001 is 5 of 7, 64 of
  // 127 and 1 of 63, so (182, 129, 4). A positive height means that the bottom row is stored
  // first, which is why the 4-4-4-4 case lists its second stored pixel first.
  const std::vector<Case> cases = {
      // RLE4: a run, an absolute run over the row's fill (its last pixel is
      // dropped), a delta, an odd absolute run with its pad byte, end of picture.
      {"rle4",
       rle_form(5, 3, 4, {3, 0x12, 0, 3, 0x32, 0x10, 0, 0, 0, 2, 2, 0, 3, 0x33, 0, 0,
                          0, 5, 0x12, 0x30, 0x10, 0, 0, 1}),
       5, 3, {B, C, D, A, B, A, A, D, D, D, B, C, B, D, C}},
      // RLE8: an odd absolute run with its pad, a delta across rows (skipped
      // pixels keep index 0), an even absolute run, end of picture without end of line.
      {"rle8 with a delta",
       rle_form(6, 4, 8, {2, 1, 0, 3, 2, 3, 1, 0, 1, 2, 0, 0, 0, 2, 3, 1, 3, 3, 0, 0,
                          0, 4, 1, 2, 3, 0, 2, 2, 0, 1}),
       6, 4, {B, C, D, A, C, C, A, A, A, D, D, D, A, A, A, A, A, A, B, B, C, D, B, C}},
      {"3-7-6 masks after the header",
       raw_form(40, 3, 1, 16, 3, words32({0xE000, 0x1FC0, 0x003F}),
                words16({0xFFFF, 0xB001, 0x0000, 0})),
       3, 1, {W, Colour{182, 129, 4}, K}},
      {"alpha bit fields 4-4-4-4 after the header",
       raw_form(40, 1, 2, 16, 6, words32({0x0F00, 0x00F0, 0x000F, 0xF000}),
                words16({0xF1A5, 0, 0x0F00, 0})),
       1, 2, {Colour{255, 0, 0}, Colour{17, 170, 85}}},
      {"10-10-10-2 masks in a 56-byte header", in_header, 2, 1, {Colour{255, 128, 85}, K}},
      {"blue in the top byte, top-down, 108-byte header", blue_on_top, 1, 2,
       {Colour{16, 0, 48}, Colour{128, 255, 0}}},
      {"5-5-5 without bit fields, 52-byte header, top-down", plain16, 2, 1,
       {Colour{255, 132, 8}, K}},
      {"1 bit, 64-byte header", one_bit, 9, 1, {B, A, B, B, A, A, A, A, B}},
      {"1 bit, top-down", top_down_bits, 10, 2,
       {D, C, D, C, D, C, D, C, D, C, C, C, C, C, C, C, C, C, C, D}},
      // The oldest header: 3-byte entries, as many as fit before the pixels;
      // index 5 lies past them and stays black.
      {"12-byte header, short colour table", core, 4, 1, {A, B, C, K}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("form.bmp", raw_bmp_bytes(c.raw));
    // The verbose report shows each pixel's colour before it is matched to the palette, so small
    // errors in decoding show that the nearest match would hide.
    ProcessResult result = tiledrop({"form.bmp", "-Ppal.bmp", "-V", "-W" + std::to_string(c.width),
                                     "-H" + std::to_string(c.height)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::vector<Colour> colours;
    // Each search line holds this text once. Starting one character further on moves the search
    // past the match just read.
    for (size_t at = result.out.find(" for ["); at != std::string::npos;
         at = result.out.find(" for [", at + 1)) {
      int red, green, blue;
      ASSERT_EQ(std::sscanf(result.out.c_str() + at, " for [%d, %d, %d]", &red, &green, &blue), 3);
      colours.push_back(Colour{static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                               static_cast<uint8_t>(blue)});
    }
    // The whole lists are compared, so a missing or extra pixel fails as well as a wrong colour.
    EXPECT_EQ(colours, c.colours);
  }
}

// The checksum that PNG uses, worked out bit by bit: it starts from all ones and is inverted at
// the end. Pictures made here need it right, or the reader would stop at the checksum and not at
// the fault under test.
uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (char byte : bytes) {
    // The cast keeps a byte above 127 from being extended with ones into the upper bits of the
    // sum.
    crc ^= static_cast<uint8_t>(byte);
    // The shift binds tighter than the exclusive or, so the sum is moved first and then combined
    // with the polynomial if the bit that fell out was set.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320u : 0);
  }
  return ~crc;
}

// A PNG whose IHDR claims another size, with the checksum made good again.
std::string png_with_size(std::string png, uint32_t width, uint32_t height) {
  auto big_endian = [&](size_t offset, uint32_t value) {
    // PNG numbers have their highest byte first, so the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) png[offset + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  // After the 8-byte signature come the chunk's length and name, 4 bytes each, so the width is at
  // 16 and the height at 20.
  big_endian(16, width);
  big_endian(20, height);
  // The sum covers the name and the 13 data bytes, 17 in all from offset 12, and is stored right
  // behind them at 29. It must be made after both sizes are in place.
  big_endian(29, crc32_of(png.substr(12, 17)));
  return png;
}

#ifdef TILEDROP_TESTS_ZLIB
// A black PNG one pixel wide, one bit of grey a pixel, compressed by zlib.
std::string tall_png(uint32_t height) {
  auto big_endian = [](uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
  };
  // A chunk is its length, name, data and checksum. The length counts the data alone, and the
  // checksum covers name and data but not the length.
  auto chunk = [&](const std::string& type, const std::string& data) {
    return big_endian(static_cast<uint32_t>(data.size())) + type + data + big_endian(crc32_of(type + data));
  };
  // Zero bytes give both the filter type "none" and a black pixel. The tallest picture makes 32
  // MiB of them, which compress to very little.
  const std::string rows(static_cast<size_t>(height) * 2, '\0');  // a filter byte and a pixel byte
  // The buffer starts at the largest size zlib may need. compress2 then puts the real length into
  // packed_size, and the string is cut to it below, since spare bytes would become part of the
  // chunk.
  uLongf packed_size = compressBound(rows.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
            rows.size(), 9);
  packed.resize(packed_size);
  // The bytes after the sizes are depth 1, then zeros for grey, compression, filter and no
  // interlace. The length 5 is given because the string would otherwise end at its first zero.
  const std::string header = big_endian(1) + big_endian(height) + std::string("\1\0\0\0\0", 5);
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// The largest picture is as many pixels in a column as in any other shape,
// and one more is too large in the same words for either form.
TEST_F(Tiledrop, TallestPicturesAlikeInBothForms) {
  const uint32_t most = 16777216;
  dir.write("tallest.png", tall_png(most));
  // Reaching the last step shows that the limit itself is still accepted. The tile is one black
  // pixel, matched with the default palette.
  expect_output(tiledrop({"tallest.png", "-W1", "-H1", "-XY0,0"}),
                BANNER + tile_text("tallest.png", 0, 0, uniform(1, 1, 0x4F)));
  const std::string too_large = "picture of 1x16777217 pixels is too large (at most 16777216)";
  dir.write("taller.png", tall_png(most + 1));
  expect_error(tiledrop({"taller.png", "-W1", "-H1"}), "\nFile open error!\ntaller.png: " + too_large + "\n");
  // This file has no pixel data at all, yet the size must be the reason given. The check of the
  // size therefore has to come before the check of the data's length.
  dir.write("taller.bmp", raw_bmp_bytes(raw_form(40, 1, static_cast<int32_t>(most + 1), 24, 0, "", "")));
  expect_error(tiledrop({"taller.bmp", "-W1", "-H1"}), "\nFile open error!\ntaller.bmp: " + too_large + "\n");
}
#endif

// Damaged files of every kind: two lines on standard error, status 1, no
// crash (the suite runs under the sanitizers).
TEST_F(Tiledrop, DamagedPicturesSayWhatIsWrong) {
  // One 16-bit pixel with bit fields, so the red, green and blue masks are the only thing that
  // changes between the cases.
  auto masks16 = [](std::vector<uint32_t> masks) {
    return raw_bmp_bytes(raw_form(40, 1, 1, 16, 3, words32(masks), words16({0, 0})));
  };
  std::string masks_cut = raw_bmp_bytes(raw_form(40, 1, 1, 16, 3, "", ""));
  masks_cut += words32({0xF800});
  // Moves the pixel start to 66, which leaves room for three masks by the header's word, while the
  // file ends after the first.
  put_u32(masks_cut, 10, 14 + 40 + 12);
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // Rows in this message count from 1 in stored order, and each case that uses it goes wrong in
  // the first row it stores.
  const std::string run_past_row = "damaged picture: a run goes past the end of row 1";
  // A 4-bit row 3 pixels wide is stored in 4 bytes, room for 8 pixels, so a run of 9 goes past
  // even the fill; shorter overruns are dropped, as the hand-made rle4 case shows. 100000 * 100000
  // does not fit in 32 bits and must not wrap to a small size. Nine 1-bit pixels take 2 bytes,
  // stored as 4, so two rows need 8 bytes and the file has 4.
  std::vector<Case> cases = {
      {"run over the row", raw_bmp_bytes(rle_form(4, 2, 8, {5, 1, 0, 1})), run_past_row},
      {"absolute run over the row",
       raw_bmp_bytes(rle_form(4, 2, 8, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1})), run_past_row},
      {"RLE4 run over the row's fill", raw_bmp_bytes(rle_form(3, 2, 4, {9, 0x11, 0, 1})),
       run_past_row},
      {"run past the last row", raw_bmp_bytes(rle_form(4, 1, 8, {0, 0, 2, 1, 0, 1})),
       "damaged picture: a run goes past the last row"},
      {"delta past the row", raw_bmp_bytes(rle_form(4, 2, 8, {0, 2, 5, 0, 0, 1})),
       "damaged picture: a delta leaves the picture"},
      {"delta past the last row", raw_bmp_bytes(rle_form(4, 2, 8, {0, 2, 0, 2, 0, 1})),
       "damaged picture: a delta leaves the picture"},
      {"run-length data without an end", raw_bmp_bytes(rle_form(4, 2, 8, {2, 1})),
       "damaged picture: the run-length data are cut short"},
      {"absolute run cut short", raw_bmp_bytes(rle_form(4, 2, 8, {0, 4, 1, 2})),
       "damaged picture: the run-length data are cut short"},
      {"absurd size", raw_bmp_bytes(rle_form(100000, 100000, 8, {0, 1})),
       "picture of 100000x100000 pixels is too large (at most 16777216)"},
      {"empty green mask", masks16({0xF800, 0, 0x1F}),
       "damaged picture: green mask 0x00000000 is empty"},
      {"mask with a gap", masks16({0x0F0F, 0xF0, 0xF000}),
       "damaged picture: red mask 0x00000F0F is not one run of bits"},
      {"mask wider than the pixel", masks16({0x1F0000, 0x7E0, 0x1F}),
       "damaged picture: red mask 0x001F0000 is wider than 16 bits"},
      {"masks announced, not there", raw_bmp_bytes(raw_form(40, 1, 1, 16, 3, "", std::string(16, '\0'))),
       "damaged picture: no bit-field masks before the pixel data"},
      {"masks cut short", masks_cut, "damaged picture: the bit-field masks are cut short"},
      {"1-bit pixels cut short", raw_bmp_bytes(raw_form(40, 9, 2, 1, 0, colour_table({A, B}), "\1\2\3\4")),
       "damaged picture: the pixel array is cut short (2 rows of 4 bytes, the file holds 4)"},
      {"12-byte header cut short", raw_bmp_bytes(raw_form(12, 1, 1, 24, 0, "", "")).substr(0, 20),
       "damaged picture: the headers are cut short"},
  };
  // Damaged forms of a sound PNG that ImageMagick made.
  if (HAVE_CONVERT) {
    // These cases need a sound PNG to start from, so they are added only where ImageMagick runs.
    dir.write("source.ppm", ppm_bytes(form_picture(12)));
    ASSERT_EQ(run_in_dir({CONVERT_PATH, "source.ppm", "PNG24:good.png"}, "").exit_status, 0);
    const std::string png = testsupport::read_file(dir.file("good.png"));
    // The last byte of the IDAT chunk's checksum, after its length and name and data.
    size_t idat = png.find("IDAT");
    // The length stands in the 4 bytes before the name, highest first. The lower two are enough,
    // as a picture of 42 pixels packs into far less than 65536 bytes.
    size_t idat_length = static_cast<uint8_t>(png[idat - 2]) << 8 | static_cast<uint8_t>(png[idat - 1]);
    std::string bad_crc = png;
    // Skips the 4-byte name, the data and 3 bytes of the checksum. The exclusive or with a value
    // other than zero always changes the byte.
    bad_crc[idat + 4 + idat_length + 3] ^= 0x55;
    // png_with_size repairs the checksum, so the two cases with a false size are refused for that
    // size and not for a checksum error.
    cases.insert(cases.end(), {
        {"PNG cut short", png.substr(0, png.size() / 2), "damaged picture: the PNG data are cut short"},
        {"PNG with a bad checksum", bad_crc, "damaged picture: IDAT: CRC error"},
        {"PNG of absurd size", png_with_size(png, 5000, 5000),
         "picture of 5000x5000 pixels is too large (at most 16777216)"},
        {"PNG of width 0", png_with_size(png, 0, 6),
         "damaged picture: Invalid IHDR data (Image width is zero in IHDR)"},
        {"PNG signature only", png.substr(0, 8), "damaged picture: the PNG data are cut short"},
    });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // BMP and PNG data go under one name with a neutral extension, so the loader has to tell them
    // apart by their first bytes.
    dir.write("bad.pic", c.bytes);
    expect_error(tiledrop({"bad.pic", "-Ppal.bmp", "-W1", "-H1"}),
                 "\nFile open error!\nbad.pic: " + c.reason + "\n");
  }
}

// A bare palette name is looked up in the kit's data folder, beside the
// program, then in the working directory.
TEST_F(Tiledrop, BarePaletteNameLookupOrder) {
  // The kit's places are found from the program's own path, so the test builds a small kit of its
  // own and runs a copy of the program in it. The build's folder, with its default palette, is
  // then out of reach.
  TempDir kit;
  std::filesystem::create_directories(kit.file("bin"));
  std::filesystem::create_directories(kit.file("share/zorvbasic"));
  std::string program = kit.file("bin/tiledrop");
  kit.write("bin/tiledrop", testsupport::read_file(TILEDROP_PATH));
  // The copy is written as a plain file, so it has to be made executable before it can run.
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  // Entry k gets the colour of entry k + shift, so a colour is found that many places lower. The
  // remainder keeps the 192 colours a full set. The word printed for one pixel thus tells which
  // palette file was used.
  auto shifted_by = [](int shift) {
    Picture shifted = test_palette();
    for (int k = 0; k < 192; ++k) shifted.at(k, 0) = test_entry((k + shift) % 192);
    return shifted;
  };
  // A single pixel of colour 10. It gives entry 10, 9 or 8 with the palettes shifted by 0, 1 and
  // 2, so the words are 0xE0, 0xD0 and 0xC0.
  write("mine.bmp", Picture(1, 1, test_entry(10)));
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return run_in_dir(args, "");
  };
  auto one_word = [](int word) {
    return BANNER + tile_text("mine.bmp", 0, 0, {{word}});
  };

  struct stat installed;
  if (*INSTALLED_DATA_DIR &&
      stat((std::string(INSTALLED_DATA_DIR) + "/" + DEFAULT_PALETTE).c_str(), &installed) == 0)
    GTEST_SKIP() << "an installed default palette would answer the last lookup";
  // No palette exists in any place yet, so the lookup has to fail and list them all.
  expect_error(run({"mine.bmp", "-W1", "-H1"}), not_found(program, DEFAULT_PALETTE));

  // The palettes are put in place from the last place searched to the first. Each new one must
  // take over from those already there, which proves the order step by step.
  dir.write(DEFAULT_PALETTE, bmp_bytes(test_palette()));
  expect_output(run({"mine.bmp", "-W1", "-H1"}), one_word(word_of(10)));
  dir.write("other.bmp", bmp_bytes(test_palette()));
  expect_output(run({"mine.bmp", "-W1", "-H1", "-Pother.bmp"}), one_word(word_of(10)));

  // Both names now exist beside the program as well as in the working directory, and the ones
  // beside the program win, for the default palette and for a named one.
  kit.write("bin/" + std::string(DEFAULT_PALETTE), bmp_bytes(shifted_by(1)));
  kit.write("bin/other.bmp", bmp_bytes(shifted_by(1)));
  expect_output(run({"mine.bmp", "-W1", "-H1"}), one_word(word_of(9)));
  expect_output(run({"mine.bmp", "-W1", "-H1", "-Pother.bmp"}), one_word(word_of(9)));
  // The kit's data folder comes before both other places, so entry 8 is found although the two
  // older files are still there.
  kit.write("share/zorvbasic/" + std::string(DEFAULT_PALETTE), bmp_bytes(shifted_by(2)));
  expect_output(run({"mine.bmp", "-W1", "-H1"}), one_word(word_of(8)));
  // A name with a directory part is taken as it is.
  expect_output(run({"mine.bmp", "-W1", "-H1", "-P./other.bmp"}), one_word(word_of(10)));
}

}  // namespace
