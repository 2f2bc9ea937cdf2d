// End-to-end tests of tiledrop: real BMP files (our own and ImageMagick's),
// the built program, its full output and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bmp_fixture.h"
#include "process.h"

using testsupport::ProcessResult;
using testsupport::RunOptions;
using testsupport::TempDir;

namespace {

const char* const BANNER =
    "\n// Automated output from Tiledrop.exe file conversion tool Version 1.0 Brannoc\n";
const char* const PROMPT = "\nEnter \"x y\" to scan bitmap from (enter \"-1 -1\" to exit)?";
const char* const DEFAULT_PALETTE = "kvx_default_NTSC_palette_192x1.bmp";

const Colour BLACK{0, 0, 0};
const Colour WHITE{255, 255, 255};

// The palette the tests use: every entry distinct, and red never equal to blue,
// so a swapped channel lands on another entry.
Colour test_entry(int k) {
  return Colour{static_cast<uint8_t>(k), static_cast<uint8_t>(k * 37 % 256),
                static_cast<uint8_t>(255 - k)};
}

Picture test_palette() {
  Picture palette(192, 1, BLACK);
  for (int k = 0; k < 192; ++k) palette.at(k, 0) = test_entry(k);
  return palette;
}

// The colour word of palette entry k: luma level in the high nibble, hue in the low.
int word_of(int k) { return (k % 12 + 4) * 16 + k / 12; }

// The second line of the report for a bare palette name found nowhere, for
// tiledrop at program: the kit's data folder, beside the program, the working
// directory, the configured data folder.
std::string looked_in(const std::string& program, const std::string& name) {
  std::filesystem::path real = std::filesystem::canonical(program);
  std::filesystem::path kit = real.parent_path().parent_path();
  return "\nLooked in: " + (kit / "share/zorvbasic" / name).string() + ", " +
         (real.parent_path() / name).string() + ", " + name + ", " + INSTALLED_DATA_DIR + "/" + name;
}

using Words = std::vector<std::vector<int>>;

std::string tile_text(const std::string& name, int column, int row, const Words& words,
                      bool decimal = false) {
  std::string text = "\n\n// Tile extracted from file \"" + name + "\" at tile=(" +
                     std::to_string(column) + ", " + std::to_string(row) + "), size=(" +
                     std::to_string(words[0].size()) + ", " + std::to_string(words.size()) + ")";
  for (const auto& line : words) {
    text += "\n";
    for (int word : line) {
      char value[16];
      std::snprintf(value, sizeof value, decimal ? "%d," : "0x%02X,", word);
      text += value;
    }
  }
  return text + "\n";
}

Words uniform(int width, int height, int word) {
  return Words(height, std::vector<int>(width, word));
}

// A 4 by 3 sheet of 8 by 8 tiles; tile (c, r) is filled with test palette entry
// c + 4r, so its colour word is 0x40 + 0x10 * (c + 4r).
Picture sheet() {
  Picture picture(32, 24, BLACK);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) picture.at(x, y) = test_entry(x / 8 + 4 * (y / 8));
  return picture;
}

std::string sheet_tiles(const std::vector<std::pair<int, int>>& tiles) {
  std::string text = BANNER;
  for (const auto& [column, row] : tiles)
    text += tile_text("sheet.bmp", column, row, uniform(8, 8, word_of(column + 4 * row)));
  return text;
}

class Tiledrop : public ::testing::Test {
 protected:
  void SetUp() override {
    write("pal.bmp", test_palette());
    write("sheet.bmp", sheet());
  }

  void write(const std::string& name, const Picture& picture, const BmpForm& form = BmpForm()) {
    dir.write(name, bmp_bytes(picture, form));
  }

  // ImageMagick's own encoder, from an exact PPM of the picture.
  // `format` is ImageMagick's name for the BMP form: BMP3 or BMP (version 4 and later).
  // Left to itself ImageMagick run-length encodes 8-bit pictures, which tiledrop refuses.
  void convert(const std::string& name, const Picture& picture, const std::string& type,
               const std::string& format) {
    dir.write("source.ppm", ppm_bytes(picture));
    std::vector<std::string> argv{CONVERT_PATH, "source.ppm", "-type",      type,
                                  "-compress",  "none",       format + ":" + name};
    ProcessResult made = run_in_dir(argv, "");
    ASSERT_EQ(made.exit_status, 0) << made.err;
  }

  ProcessResult tiledrop(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), TILEDROP_PATH);
    return run_in_dir(args, input);
  }

  ProcessResult run_in_dir(const std::vector<std::string>& argv, const std::string& input) {
    RunOptions options;
    options.working_dir = dir.path();
    options.stdin_text = input;
    return testsupport::run_process(argv, options);
  }

  void expect_error(const ProcessResult& result, const std::string& message) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.exit_status, 1);
  }

  void expect_output(const ProcessResult& result, const std::string& text) {
    EXPECT_EQ(result.out, text);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
  }

  TempDir dir;
};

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
      "\n-Pfile = Loads in another palette bmp file (name attached, no space), must be "
      "192x1x256 BMP format."
      "\n-I    = Enables interactive mode."
      "\n-V    = Verbose flag."
      "\n-?    = Prints help.";
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-?"}, {"-HELP"}, {"-help"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    expect_output(tiledrop(args), help);
  }
}

TEST_F(Tiledrop, TilesChosenByTheCommandLine) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> tiles;
  };
  const std::vector<Case> cases = {
      {{}, {{0, 0}}},
      {{"-TW4", "-C8"}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {{"-ST2,1", "-TW4", "-C3"}, {{2, 1}, {3, 1}, {0, 2}}},
      {{"-C0"}, {}},
      {{"-C-5"}, {}},
      {{"-Q"}, {{0, 0}}},
      {{"-TH3", "-C2"}, {{0, 0}, {0, 1}}},
      {{"-tw4", "-c2", "-st1,0"}, {{1, 0}, {2, 0}}},
      {{"-TW4", "-C5", "-C2"}, {{0, 0}, {1, 0}}},
      {{"-XY3,2"}, {{3, 2}}},
      {{"-XY1,2", "-ST3,0", "-C4"}, {{1, 2}}},
      {{"-XY0,1", "-I"}, {{0, 1}}},
  };
  for (const Case& c : cases) {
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
  expect_output(tiledrop({"black.bmp"}), BANNER + tile_text("black.bmp", 0, 0, uniform(8, 8, 0x4F)));

  write("a.bmp", Picture(2, 2, BLACK));
  std::string header = "\n\n// Tile extracted from file \"a.bmp\" at tile=(0, 0), size=(2, 2)";
  expect_output(tiledrop({"a.bmp", "-W2", "-H2"}),
                std::string(BANNER) + header + "\n0x4F,0x4F,\n0x4F,0x4F,\n");
  expect_output(tiledrop({"a.bmp", "-W2", "-H2", "-D"}),
                std::string(BANNER) + header + "\n79,79,\n79,79,\n");
  // "-P file" leaves the name empty, so the default palette is used and "file" is ignored.
  expect_output(tiledrop({"a.bmp", "-W2", "-H2", "-P", "pal.bmp"}),
                std::string(BANNER) + header + "\n0x4F,0x4F,\n0x4F,0x4F,\n");
}

TEST_F(Tiledrop, DefaultPaletteMatchesEveryEntryToItsOwnWord) {
  std::string palette = std::string(TILEDROP_PATH);
  palette = palette.substr(0, palette.rfind('/') + 1) + DEFAULT_PALETTE;
  std::vector<int> words;
  for (int k = 0; k < 192; ++k) words.push_back(word_of(k));
  ProcessResult result = tiledrop({palette, "-W192", "-H1", "-D"});
  expect_output(result, BANNER + tile_text(palette, 0, 0, {words}, true));

  Picture ends(2, 1, BLACK);
  ends.at(1, 0) = WHITE;
  write("ends.bmp", ends);
  expect_output(tiledrop({"ends.bmp", "-W2", "-H1"}),
                BANNER + tile_text("ends.bmp", 0, 0, {{0x4F, 0xFF}}));
}

TEST_F(Tiledrop, BorderMovesTheCellPastTheGridLines) {
  // Marks at the corners of the cell (1, 1) with and without a one-pixel border.
  Picture picture(24, 24, test_entry(0));
  picture.at(10, 10) = test_entry(1);
  picture.at(17, 17) = test_entry(3);
  picture.at(8, 8) = test_entry(2);
  picture.at(15, 15) = test_entry(4);
  write("grid.bmp", picture);

  Words bordered = uniform(8, 8, 0x40);
  bordered[0][0] = 0x50;
  bordered[5][5] = 0x80;  // (15, 15) lies inside the bordered cell too
  bordered[7][7] = 0x70;
  expect_output(tiledrop({"grid.bmp", "-Ppal.bmp", "-B", "-XY1,1"}),
                BANNER + tile_text("grid.bmp", 1, 1, bordered));

  Words plain = uniform(8, 8, 0x40);
  plain[0][0] = 0x60;
  plain[2][2] = 0x50;
  plain[7][7] = 0x80;
  expect_output(tiledrop({"grid.bmp", "-Ppal.bmp", "-XY1,1"}),
                BANNER + tile_text("grid.bmp", 1, 1, plain));
}

TEST_F(Tiledrop, FlipsReverseColumnsAndRows) {
  // First row entries 1 to 8, last row entries 12 to 19, zero elsewhere.
  Picture picture(8, 8, test_entry(0));
  std::vector<int> first, last, zero(8, 0x40);
  for (int x = 0; x < 8; ++x) {
    picture.at(x, 0) = test_entry(1 + x);
    picture.at(x, 7) = test_entry(12 + x);
    first.push_back(word_of(1 + x));
    last.push_back(word_of(12 + x));
  }
  write("flip.bmp", picture);
  auto reversed = [](std::vector<int> v) { return std::vector<int>(v.rbegin(), v.rend()); };
  auto rows = [&](std::vector<int> top, std::vector<int> bottom) {
    Words words(8, zero);
    words[0] = top;
    words[7] = bottom;
    return words;
  };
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
  Picture vga(6, 1, BLACK);
  vga.at(0, 0) = Colour{255, 0, 0};
  vga.at(1, 0) = Colour{0, 255, 0};
  vga.at(2, 0) = Colour{0, 0, 255};
  vga.at(3, 0) = WHITE;
  vga.at(5, 0) = Colour{0x40, 0x80, 0xC0};
  write("vga.bmp", vga);
  struct Case {
    std::vector<std::string> args;
    std::string values;
  };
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
    std::string size = c.args[0] == "vga.bmp" ? "(6, 1)" : "(2, 1)";
    expect_output(tiledrop(c.args), std::string(BANNER) + "\n\n// Tile extracted from file \"" +
                                        c.args[0] + "\" at tile=(0, 0), size=" + size + "\n" +
                                        c.values + "\n");
  }
}

TEST_F(Tiledrop, EqualPaletteEntriesMatchTheLowerOne) {
  Picture palette = test_palette();
  palette.at(19, 0) = test_entry(7);
  write("tied.bmp", palette);
  Picture picture(5, 1, BLACK);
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
      picture.at(x, y) = test_entry(5 * (x + 7 * y));
      words[y].push_back(word_of(5 * (x + 7 * y)));
    }
  struct Form {
    const char* name;
    int bits;
    uint32_t info_size;
  };
  std::vector<Form> forms;
  auto own = [&](const char* name, BmpForm form) {
    write(name, picture, form);
    forms.push_back({name, form.bits_per_pixel, form.info_size});
  };
  own("own24.bmp", {});
  own("own24-top-down.bmp", {24, true, 40});
  own("own24-v4.bmp", {24, false, 108});
  own("own8.bmp", {8, false, 40});
  own("own8-top-down.bmp", {8, true, 40});
  own("own8-v5.bmp", {8, false, 124});
  auto magick = [&](const char* name, const char* type, const char* format, int bits,
                    uint32_t info_size) {
    convert(name, picture, type, format);
    forms.push_back({name, bits, info_size});
  };
  magick("im-bmp3-24.bmp", "truecolor", "BMP3", 24, 40);
  magick("im-bmp3-8.bmp", "palette", "BMP3", 8, 40);
  magick("im-bmp4-24.bmp", "truecolor", "BMP", 24, 124);
  magick("im-bmp4-8.bmp", "palette", "BMP", 8, 124);
  // ImageMagick reads our top-down file and writes it back bottom-up.
  ProcessResult rewritten =
      run_in_dir({CONVERT_PATH, "own24-top-down.bmp", "BMP3:im-from-top-down.bmp"}, "");
  ASSERT_EQ(rewritten.exit_status, 0) << rewritten.err;
  forms.push_back({"im-from-top-down.bmp", 24, 40});

  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // The file really is of the form it stands for.
    std::string bytes = testsupport::read_file(dir.file(form.name));
    ASSERT_GT(bytes.size(), 30u);
    ASSERT_EQ(static_cast<uint8_t>(bytes[28]), form.bits);
    ASSERT_EQ(static_cast<uint8_t>(bytes[14]), form.info_size);
    expect_output(tiledrop({form.name, "-Ppal.bmp", "-W7", "-H3"}),
                  BANNER + tile_text(form.name, 0, 0, words));
  }
}

TEST_F(Tiledrop, ThreePixelWideRowsStayAligned) {
  Picture picture(3, 3, BLACK);
  Words words(3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      picture.at(x, y) = test_entry(20 + x + 3 * y);
      words[y].push_back(word_of(20 + x + 3 * y));
    }
  write("narrow.bmp", picture);
  convert("im-narrow.bmp", picture, "truecolor", "BMP3");
  for (const char* name : {"narrow.bmp", "im-narrow.bmp"}) {
    SCOPED_TRACE(name);
    expect_output(tiledrop({name, "-Ppal.bmp", "-W3", "-H3"}),
                  BANNER + tile_text(name, 0, 0, words));
  }
}

TEST_F(Tiledrop, VerboseReportsLoadsAndEveryPixel) {
  // Bottom-left pixel stored first as blue 0x10, green 0x20, red 0x30.
  Picture picture(2, 2, test_entry(5));
  picture.at(0, 1) = Colour{0x30, 0x20, 0x10};
  picture.at(1, 1) = test_entry(191);
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    write("v.bmp", picture, {bits, false, 40});
    std::string colours = bits == 8 ? "3" : "0";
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
  const std::string intro = std::string(BANNER) + "\nEntering interactive mode...\n" + PROMPT;
  auto tile = [](int c, int r) {
    return tile_text("sheet.bmp", c, r, uniform(8, 8, word_of(c + 4 * r))) + PROMPT;
  };
  struct Case {
    std::string input;
    std::string out;
  };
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
  EXPECT_EQ(result.out, intro + PROMPT + tile(0, 0));
  EXPECT_EQ(result.err, "\nTile (4, 0) reaches outside the picture of 32x24 pixels!");
  EXPECT_EQ(result.exit_status, 1);
}

TEST_F(Tiledrop, ScanStopsAtATileOutsideThePicture) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<int, int>> tiles;
    std::string error;
  };
  const std::string tile_4_0 = "\nTile (4, 0) reaches outside the picture of 32x24 pixels!";
  const std::vector<Case> cases = {
      {{"-TW5", "-C6"}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, tile_4_0},
      {{"-ST0,2", "-C2"}, {{0, 2}}, "\nTile (0, 3) reaches outside the picture of 32x24 pixels!"},
      {{"-XY-1,0"}, {}, "\nTile (-1, 0) reaches outside the picture of 32x24 pixels!"},
      {{"-XY2147483647,0"}, {},
       "\nTile (2147483647, 0) reaches outside the picture of 32x24 pixels!"},
      {{"-XY0,99999999999"}, {},
       "\nTile (0, 2147483647) reaches outside the picture of 32x24 pixels!"},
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
  EXPECT_EQ(bordered.err, "\nTile (3, 0) reaches outside the picture of 32x24 pixels!");
  EXPECT_EQ(bordered.exit_status, 1);
}

TEST_F(Tiledrop, LargestTileIs4096Pixels) {
  write("big.bmp", Picture(64, 64, BLACK));
  expect_output(tiledrop({"big.bmp", "-W64", "-H64"}),
                BANNER + tile_text("big.bmp", 0, 0, uniform(64, 64, 0x4F)));
  write("wide.bmp", Picture(4096, 1, BLACK));
  expect_output(tiledrop({"wide.bmp", "-W4096", "-H1"}),
                BANNER + tile_text("wide.bmp", 0, 0, uniform(4096, 1, 0x4F)));
}

TEST_F(Tiledrop, ErrorsGoToStandardErrorWithStatusOne) {
  Picture colours(4, 4, BLACK);  // three colours: ImageMagick writes 4 bits per pixel
  colours.at(1, 1) = WHITE;
  colours.at(2, 2) = test_entry(40);
  convert("four-bit.bmp", colours, "palette", "BMP3");
  ASSERT_EQ(testsupport::read_file(dir.file("four-bit.bmp"))[28], 4);
  write("small-palette.bmp", Picture(191, 1, WHITE));
  Picture many(20, 1, BLACK);
  for (int x = 0; x < 20; ++x) many.at(x, 0) = test_entry(x);
  dir.write("many.ppm", ppm_bytes(many));
  ProcessResult made = run_in_dir({CONVERT_PATH, "many.ppm", "-type", "palette", "BMP3:rle8.bmp"}, "");
  ASSERT_EQ(made.exit_status, 0) << made.err;
  ASSERT_EQ(testsupport::read_file(dir.file("rle8.bmp"))[30], 1);  // run-length encoded
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string file_error = "\nFile open error!";
  const std::string size_error = " refused: a tile holds 1 to 4096 pixels!";
  const std::vector<Case> cases = {
      {{"missing.bmp"}, file_error},
      {{"-?", "sheet.bmp"}, file_error},
      {{"four-bit.bmp"}, file_error},
      {{"rle8.bmp", "-W20", "-H1"}, file_error},
      {{"pal.bmp/"}, file_error},
      {{"sheet.bmp", "-XY3"}, "\nParser error on -XY flag!"},
      {{"missing.bmp", "-XY3"}, "\nParser error on -XY flag!"},
      {{"sheet.bmp", "-ST2", "-XY1,1"}, "\nParser error on -ST flag!"},
      {{"sheet.bmp", "-W65", "-H64"}, "\nTile size (65, 64)" + size_error},
      {{"sheet.bmp", "-W0"}, "\nTile size (0, 8)" + size_error},
      {{"sheet.bmp", "-W-8", "-H-8"}, "\nTile size (-8, -8)" + size_error},
      {{"sheet.bmp", "-help"}, "\nTile size (8, 0)" + size_error},
      {{"sheet.bmp", "-Pnothing.bmp"},
       "\nPalette file open error: nothing.bmp!" + looked_in(TILEDROP_PATH, "nothing.bmp")},
      {{"sheet.bmp", "-Psheet.bmp/"}, "\nPalette file open error: sheet.bmp/!"},
      {{"sheet.bmp", "-Psmall-palette.bmp"},
       "\nPalette file small-palette.bmp holds fewer than 192 colours!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    expect_error(tiledrop(c.args), c.error);
  }
}

// Output that could not be written (a full disk) fails the run: the
// redirected file holds less than tiledrop printed.
TEST_F(Tiledrop, LostOutputEndsWithStatusOne) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"sheet.bmp", "-TW4", "-C12"},
                                               std::vector<std::string>{}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", TILEDROP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = run_in_dir(argv, "");
    EXPECT_EQ(result.err, "\nOutput write error!");
    EXPECT_EQ(result.exit_status, 1);
  }
}

// Each case spoils one thing in a sound 4 by 4 file; every one must be refused.
TEST_F(Tiledrop, InconsistentFilesAreRefused) {
  Picture picture(4, 4, test_entry(9));
  const std::string good24 = bmp_bytes(picture);
  const std::string good8 = bmp_bytes(picture, {8, false, 40});  // one colour-table entry
  dir.write("good24.bmp", good24);
  dir.write("good8.bmp", good8);
  for (const char* name : {"good24.bmp", "good8.bmp"})
    expect_output(tiledrop({name, "-Ppal.bmp", "-W4", "-H4"}),
                  BANNER + tile_text(name, 0, 0, uniform(4, 4, word_of(9))));

  struct Case {
    const char* what;
    std::string bytes;
  };
  auto patched32 = [](std::string bytes, size_t offset, uint32_t value) {
    put_u32(bytes, offset, value);
    return bytes;
  };
  auto patched16 = [](std::string bytes, size_t offset, uint16_t value) {
    put_u16(bytes, offset, value);
    return bytes;
  };
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"only the file header", good24.substr(0, 14)},
      {"not BM", "BN" + good24.substr(2)},
      {"run-length compressed", patched32(good8, 30, 1)},
      {"bit fields", patched32(good24, 30, 3)},
      {"16 bits per pixel", patched16(good24, 28, 16)},
      {"32 bits per pixel", patched16(good24, 28, 32)},
      {"1 bit per pixel", patched16(good8, 28, 1)},
      {"core header", patched32(good24, 14, 12)},
      {"header larger than the file", patched32(good24, 14, 4000)},
      {"zero width", patched32(good24, 18, 0)},
      {"negative width", patched32(good24, 18, static_cast<uint32_t>(-4))},
      {"zero height", patched32(good24, 22, 0)},
      {"most negative height", patched32(good24, 22, 0x80000000u)},
      {"width beyond the data", patched32(good24, 18, 0x7FFFFFFF)},
      {"height beyond the data", patched32(good24, 22, 0x7FFFFFFF)},
      {"top-down height beyond the data", patched32(good24, 22, static_cast<uint32_t>(-5))},
      {"pixel data cut short", good24.substr(0, good24.size() - 1)},
      {"pixel offset past the end", patched32(good24, 10, static_cast<uint32_t>(good24.size() + 1))},
      {"pixel offset inside the header", patched32(good24, 10, 20)},
      {"pixel offset inside the colour table", patched32(good8, 10, 14 + 40 + 2)},
      {"colour table larger than 256", patched32(good8, 46, 257)},
      {"colour table past the end", patched32(good8, 46, 256)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("bad.bmp", c.bytes);
    expect_error(tiledrop({"bad.bmp", "-Ppal.bmp", "-W4", "-H4"}), "\nFile open error!");
  }
}

// A bare palette name is looked up in the kit's data folder, beside the
// program, then in the working directory.
TEST_F(Tiledrop, BarePaletteNameLookupOrder) {
  TempDir kit;
  std::filesystem::create_directories(kit.file("bin"));
  std::filesystem::create_directories(kit.file("share/zorvbasic"));
  std::string program = kit.file("bin/tiledrop");
  kit.write("bin/tiledrop", testsupport::read_file(TILEDROP_PATH));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  auto shifted_by = [](int shift) {
    Picture shifted = test_palette();
    for (int k = 0; k < 192; ++k) shifted.at(k, 0) = test_entry((k + shift) % 192);
    return shifted;
  };
  write("mine.bmp", Picture(1, 1, test_entry(10)));
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return run_in_dir(args, "");
  };
  auto one_word = [](int word) {
    return BANNER + tile_text("mine.bmp", 0, 0, {{word}});
  };

  struct stat installed;
  if (stat((std::string(INSTALLED_DATA_DIR) + "/" + DEFAULT_PALETTE).c_str(), &installed) == 0)
    GTEST_SKIP() << "an installed default palette would answer the last lookup";
  expect_error(run({"mine.bmp", "-W1", "-H1"}), std::string("\nPalette file open error: ") +
                                                     DEFAULT_PALETTE + "!" +
                                                     looked_in(program, DEFAULT_PALETTE));

  dir.write(DEFAULT_PALETTE, bmp_bytes(test_palette()));
  expect_output(run({"mine.bmp", "-W1", "-H1"}), one_word(word_of(10)));
  dir.write("other.bmp", bmp_bytes(test_palette()));
  expect_output(run({"mine.bmp", "-W1", "-H1", "-Pother.bmp"}), one_word(word_of(10)));

  kit.write("bin/" + std::string(DEFAULT_PALETTE), bmp_bytes(shifted_by(1)));
  kit.write("bin/other.bmp", bmp_bytes(shifted_by(1)));
  expect_output(run({"mine.bmp", "-W1", "-H1"}), one_word(word_of(9)));
  expect_output(run({"mine.bmp", "-W1", "-H1", "-Pother.bmp"}), one_word(word_of(9)));
  kit.write("share/zorvbasic/" + std::string(DEFAULT_PALETTE), bmp_bytes(shifted_by(2)));
  expect_output(run({"mine.bmp", "-W1", "-H1"}), one_word(word_of(8)));
  // A name with a directory part is taken as it is.
  expect_output(run({"mine.bmp", "-W1", "-H1", "-P./other.bmp"}), one_word(word_of(10)));
}

}  // namespace
