// Drawing and tile routines paint the frame buffer; --screen writes it as a PNG,
// read back here with libpng.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture.h"
#include "process.h"
#include "vm_run.h"

using namespace machine_code;

namespace {

void call(Assembler& a, int number, std::vector<int> args) {
  a.word(OP_LIT, 2 * number + 1);
  for (int arg : args) a.word(OP_LIT, arg);
  a.op(OP_CALL, static_cast<int>(args.size()));
}

TEST(Screen, KvxDrawingRoutines) {
  enum { PLOT = 13, LINE, HLINE, VLINE, CLEAR, FILLRECT, CIRCLE, POSITION, TEXT };
  const int white = 0xFF, red_ish = 0xB1, grey = 0x9F;
  Assembler a;
  call(a, CLEAR, {0x4F});
  call(a, FILLRECT, {10, 10, 5, 4, white});
  call(a, PLOT, {100, 100, red_ish});
  call(a, HLINE, {0, 110, 160, grey});
  call(a, VLINE, {150, 0, 120, grey});
  call(a, LINE, {20, 50, 30, 60, white});
  call(a, CIRCLE, {80, 60, 10, white});
  call(a, PLOT, {-5, 300, white});  // clipped
  a.word(OP_LIT, 2 * TEXT + 1).word(OP_LIT, 40).word(OP_LIT, 20).lit_string("I").op(OP_CALL, 3);
  a.op(OP_HALT);
  testsupport::TempDir dir;
  VmOptions options = host();
  options.screen_png = dir.file("screen.png");
  const VmRun run = run_program(a, "", options);
  ASSERT_EQ(run.status, 0) << run.error;

  const Picture picture = read_png(options.screen_png);
  ASSERT_EQ(picture.width, 160u);
  ASSERT_EQ(picture.height, 120u);
  EXPECT_EQ(picture.at(0, 0), BLACK);  // the grey of luma 4 is black
  EXPECT_EQ(picture.at(12, 12), WHITE);
  EXPECT_EQ(picture.at(15, 12), BLACK);  // the rectangle is 5 wide, from 10 to 14
  EXPECT_EQ(picture.at(12, 14), BLACK);
  const auto dot = picture.at(100, 100);
  EXPECT_GT(dot[0], dot[2]);  // a colour, not a grey
  EXPECT_NE(dot[0], dot[1]);
  EXPECT_EQ(picture.at(50, 110), picture.at(150, 20));
  EXPECT_NE(picture.at(50, 110), BLACK);
  EXPECT_EQ(picture.at(50, 110)[0], picture.at(50, 110)[1]);  // hue 15 is grey
  EXPECT_EQ(picture.at(25, 55), WHITE);                       // on the diagonal
  EXPECT_EQ(picture.at(25, 56), BLACK);
  EXPECT_EQ(picture.at(90, 60), WHITE);  // on the circle
  EXPECT_EQ(picture.at(80, 50), WHITE);
  EXPECT_EQ(picture.at(80, 60), BLACK);  // its centre stays
  EXPECT_EQ(picture.at(41, 20), WHITE);  // the middle column of "I" in the last colour used
  EXPECT_EQ(picture.at(40, 21), BLACK);
}

TEST(Screen, KvxTilesAndSprites) {
  Assembler a;
  // DIM tiles(128) AS BYTE: tile 0 all 0x4F, tile 1 all 0xFF; the map puts tile 1 in the second cell.
  a.variable_words = 2 + 64 + 2 + 2;
  a.data.assign(a.variable_words, 0);
  a.data[0] = 128, a.data[1] = 128;
  for (int i = 0; i < 32; i++) a.data[2 + i] = 0x4F4F, a.data[34 + i] = 0xFFFF;
  a.data[66] = 2, a.data[67] = 2, a.data[68] = 0x0100;  // map(2) AS BYTE = {0, 1}
  call(a, 23, {2});                                     // SETTILES tiles
  call(a, 22, {68});                                    // SETTILEMAP map
  call(a, 25, {0, 100, 100, 1});                        // sprite 0: tile 1 at (100, 100)
  a.op(OP_HALT);
  testsupport::TempDir dir;
  VmOptions options = host();
  options.screen_png = dir.file("tiles.png");
  ASSERT_EQ(run_program(a, "", options).status, 0);
  const Picture picture = read_png(options.screen_png);
  ASSERT_EQ(picture.width, 160u);
  EXPECT_EQ(picture.at(3, 3), BLACK);
  EXPECT_EQ(picture.at(11, 3), WHITE);
  EXPECT_EQ(picture.at(107, 107), WHITE);
  EXPECT_EQ(picture.at(108, 108), BLACK);
}

TEST(Screen, ZorvandelTileMapWithNamedColours) {
  Assembler a;
  // DIM rows(8): every pixel of tile 3 takes palette entry 1 (bits 01 in each pair).
  a.variable_words = 2 + 8 + 2 + 2;
  a.target = 2;
  a.data.assign(a.variable_words, 0);
  a.data[0] = 8, a.data[1] = 8;
  for (int i = 0; i < 8; i++) a.data[2 + i] = 0x5555;
  a.data[10] = 4, a.data[11] = 4, a.data[12] = (94 << 8) | 2,
  a.data[13] = (14 << 8) | 174;  // black, red, green, blue
  call(a, 18, {3, 2});           // GFX_LOAD_TILE 3, rows
  call(a, 19, {1, 12});          // GFX_LOAD_PALETTE 1, colours
  call(a, 15, {0, 0, 4, 2});     // GFX_DEFINE_TILE_MAP 0: 4 by 2 cells of tile 0
  call(a, 20, {0, 1, 0, 3 + 256});
  call(a, 16, {0, 0, 0});  // GFX_DISPLAY_TILE_MAP 0
  a.word(OP_LIT, 2 * 21 + 1).word(OP_LIT, 0).word(OP_LIT, 1).word(OP_LIT, 0).word(OP_LIT, -1).op(OP_CALL, 4);
  a.op(OP_PRINTI, 0).op(OP_HALT);
  testsupport::TempDir dir;
  VmOptions options = host();
  options.screen_png = dir.file("map.png");
  const VmRun run = run_program(a, "", options);
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.console, "259");
  const Picture picture = read_png(options.screen_png);
  ASSERT_EQ(picture.width, 320u);
  ASSERT_EQ(picture.height, 240u);
  const auto red = picture.at(12, 4);
  EXPECT_GT(red[0], 150);
  EXPECT_LT(red[1], 60);
  EXPECT_LT(red[2], 60);
  EXPECT_EQ(picture.at(4, 4), BLACK);  // tile 0 with the default palette's first entry, black
}

// A missing folder, and a device that takes no byte: the file and the system's reason.
TEST(Screen, UnwritablePictureIsAnError) {
  std::vector<std::string> places = {"/nonexistent-directory/screen.png"};
#ifndef _WIN32
  places.push_back("/dev/full");
#endif
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    Assembler a;
    a.op(OP_HALT);
    VmOptions options = host();
    options.screen_png = place;
    const VmRun run = run_program(a, "", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error.rfind("cannot write " + place + ": ", 0), 0u) << run.error;
    EXPECT_GT(run.error.size(), ("cannot write " + place + ": ").size()) << "no reason given";
  }
}

}  // namespace
