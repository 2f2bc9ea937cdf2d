// Each runtime routine's number reaches the routine of that name on the
// machine: a program calls it through the real compiler and the virtual
// board runs it, and what it did shows in the output or on the screen. (The
// golden table pins the names, numbers and signatures on both sides; this
// holds the two sides to the same meaning.)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "instruction_set.h"
#include "process.h"

using testsupport::ProcessResult;
using testsupport::read_file;
using testsupport::run_process;
using testsupport::TempDir;

namespace {

// The kind decides how far the test compares. In all three the program must also print "on" from
// the line after the call, and only DRAWING compiles and runs a second program.
enum class Shows {
  OUTPUT,   // the program prints `expected`
  DRAWING,  // the screen differs from the same program without the call
  NOTHING,  // no effect on the virtual board: the call runs and the program goes on
};

// The fields are pasted into one BASIC program: the OPTION line, `prelude`, `call`, then PRINT
// "on". A prelude must therefore end with its own line feed, while `call` has none because the
// test adds it.
struct RoutineCase {
  std::string routine;
  std::string target;   // "kvx" or "zorvandel"
  std::string prelude;  // lines before the call
  std::string call;
  Shows shows;
  // Holds the line feed that PRINT writes, since "on\n" is appended directly to it. The other
  // kinds leave it empty and it is not read for them.
  std::string expected;  // the output, for Shows::OUTPUT
};

void PrintTo(const RoutineCase& c, std::ostream* out) { *out << c.routine; }

// Declarations only, with no GFX call, so that each case can leave out exactly the call it is
// about.
const char* const ZORVANDEL_TILE =
    "DIM palette(4) AS BYTE = {COLOR_BLACK, COLOR_WHITE, COLOR_RED, COLOR_BLUE}\n"
    "DIM checker(8) = {\n0x5555, 0xaaaa, 0x5555, 0xaaaa, 0x5555, 0xaaaa, 0x5555, 0xaaaa\n}\n";
// Must follow ZORVANDEL_TILE in a program, because it uses `palette` and `checker` declared there.
const char* const ZORVANDEL_MAP = "GFX_LOAD_PALETTE(0, palette)\nGFX_LOAD_TILE(1, checker)\n"
                                  "GFX_DEFINE_TILE_MAP(0, 1, 40, 30)\nGFX_DISPLAY_TILE_MAP(0, 0, 0)\n";
// Only bytes 64 to 127 of `pixels` are set, and all 400 entries of `map` are 1, the number the
// SETSPRITE cases also pass last.
const char* const KVX_TILES = "DIM pixels(128) AS BYTE\nFOR i = 64 TO 127\npixels(i) = 0xFF\nNEXT i\n"
                              "DIM map(400) AS BYTE\nFOR i = 0 TO 399\nmap(i) = 1\nNEXT i\n";

// A drawing case's prelude sets up everything except the call under test, so that the call alone
// changes the screen. GFX_LOAD_PALETTE, for instance, comes after the tile is loaded and the map
// is on display. Both the parameterized test and the coverage test below read this list, so a
// routine added to the golden table needs a row here.
std::vector<RoutineCase> cases() {
  const std::string z = std::string(ZORVANDEL_TILE);
  // A semicolon prints nothing between values, so two zeros from RND read "00". GFX_READ_TILE
  // gives "258-1": 258 does not fit in a byte and would come back as 2 if cut to eight bits, and
  // 99 lies beyond both 40 and 30, so the fallback -1 is returned.
  return {
      {"ABS", "kvx", "", "PRINT ABS(-7)", Shows::OUTPUT, "7\n"},
      {"RND", "kvx", "", "PRINT RND(1); RND(0)", Shows::OUTPUT, "00\n"},
      {"LEFT$", "kvx", "", "PRINT LEFT$(\"board\", 2)", Shows::OUTPUT, "bo\n"},
      {"RIGHT$", "kvx", "", "PRINT RIGHT$(\"board\", 2)", Shows::OUTPUT, "rd\n"},
      {"MID$", "kvx", "", "PRINT MID$(\"board\", 2, 3)", Shows::OUTPUT, "oar\n"},
      {"CHR$", "kvx", "", "PRINT CHR$(65)", Shows::OUTPUT, "A\n"},
      {"STR$", "kvx", "", "PRINT STR$(-12) + \"!\"", Shows::OUTPUT, "-12!\n"},
      {"VAL", "kvx", "", "PRINT VAL(\" 42x\") + 1", Shows::OUTPUT, "43\n"},
      {"ASC", "kvx", "", "PRINT ASC(\"a\")", Shows::OUTPUT, "97\n"},
      {"LEN", "kvx", "", "PRINT LEN(\"board\")", Shows::OUTPUT, "5\n"},
      {"WAITFORVSYNC", "kvx", "", "WAITFORVSYNC()", Shows::NOTHING, ""},
      {"GAMEPAD", "kvx", "", "PRINT GAMEPAD(0)", Shows::OUTPUT, "0\n"},
      {"SOUND", "kvx", "", "SOUND(440)", Shows::NOTHING, ""},
      {"PLOT", "kvx", "", "PLOT(5, 6, 0xFF)", Shows::DRAWING, ""},
      {"LINE", "kvx", "", "LINE(0, 0, 20, 20, 0xFF)", Shows::DRAWING, ""},
      {"HLINE", "kvx", "", "HLINE(0, 5, 20, 0xFF)", Shows::DRAWING, ""},
      {"VLINE", "kvx", "", "VLINE(5, 0, 20, 0xFF)", Shows::DRAWING, ""},
      {"CLEAR", "kvx", "", "CLEAR(0xFF)", Shows::DRAWING, ""},
      {"FILLRECT", "kvx", "", "FILLRECT(2, 2, 10, 10, 0xFF)", Shows::DRAWING, ""},
      {"CIRCLE", "kvx", "", "CIRCLE(50, 50, 10, 0xFF)", Shows::DRAWING, ""},
      {"POSITION", "kvx", "", "POSITION(1, 1)", Shows::NOTHING, ""},
      {"TEXT", "kvx", "PLOT(0, 0, 0xFF)\n", "TEXT(10, 10, \"HI\")", Shows::DRAWING, ""},
      {"SETTILES", "kvx", std::string(KVX_TILES) + "SETSPRITE(0, 20, 20, 1)\n", "SETTILES(pixels)", Shows::DRAWING, ""},
      {"SETTILEMAP", "kvx", std::string(KVX_TILES) + "SETTILES(pixels)\n", "SETTILEMAP(map)", Shows::DRAWING, ""},
      {"SETCOLORTABLE", "kvx",
       std::string(KVX_TILES) + "SETTILES(pixels)\nSETSPRITE(0, 20, 20, 1)\n"
                                "DIM colours(256) AS BYTE\nFOR i = 0 TO 255\ncolours(i) = 0x10\nNEXT i\n",
       "SETCOLORTABLE(colours)", Shows::DRAWING, ""},
      {"SETSPRITE", "kvx", std::string(KVX_TILES) + "SETTILES(pixels)\n", "SETSPRITE(0, 20, 20, 1)",
       Shows::DRAWING, ""},
      {"PROP", "zorvandel", "", "PROP(1)", Shows::NOTHING, ""},
      {"PROP_8", "zorvandel", "", "PROP_8(1, 2)", Shows::NOTHING, ""},
      {"PROP_8_8", "zorvandel", "", "PROP_8_8(1, 2, 3)", Shows::NOTHING, ""},
      {"PROP_16", "zorvandel", "", "PROP_16(1, 2)", Shows::NOTHING, ""},
      {"PROP_RESULT", "zorvandel", "", "PRINT PROP_RESULT()", Shows::OUTPUT, "0\n"},
      {"GFX_DEFINE_TILE_MAP", "zorvandel",
       z + "GFX_LOAD_PALETTE(0, palette)\nGFX_LOAD_TILE(1, checker)\n",
       "GFX_DEFINE_TILE_MAP(0, 1, 40, 30)\nGFX_DISPLAY_TILE_MAP(0, 0, 0)", Shows::DRAWING, ""},
      {"GFX_DISPLAY_TILE_MAP", "zorvandel",
       z + "GFX_LOAD_PALETTE(0, palette)\nGFX_LOAD_TILE(1, checker)\nGFX_DEFINE_TILE_MAP(0, 1, 40, 30)\n",
       "GFX_DISPLAY_TILE_MAP(0, 0, 0)", Shows::DRAWING, ""},
      {"GFX_SET_TERM_TILE_MAP", "zorvandel", "", "GFX_SET_TERM_TILE_MAP(0)", Shows::NOTHING, ""},
      {"GFX_LOAD_TILE", "zorvandel",
       z + "GFX_LOAD_PALETTE(0, palette)\nGFX_DEFINE_TILE_MAP(0, 1, 40, 30)\nGFX_DISPLAY_TILE_MAP(0, 0, 0)\n",
       "GFX_LOAD_TILE(1, checker)", Shows::DRAWING, ""},
      {"GFX_LOAD_PALETTE", "zorvandel",
       z + "GFX_LOAD_TILE(1, checker)\nGFX_DEFINE_TILE_MAP(0, 1, 40, 30)\nGFX_DISPLAY_TILE_MAP(0, 0, 0)\n",
       "GFX_LOAD_PALETTE(0, palette)", Shows::DRAWING, ""},
      {"GFX_WRITE_TILE", "zorvandel", z + ZORVANDEL_MAP, "GFX_WRITE_TILE(0, 3, 3, 0)", Shows::DRAWING, ""},
      {"GFX_READ_TILE", "zorvandel", z + ZORVANDEL_MAP + "GFX_WRITE_TILE(0, 3, 4, 258)\n",
       "PRINT GFX_READ_TILE(0, 3, 4, -1); GFX_READ_TILE(0, 99, 0, -1)", Shows::OUTPUT, "258-1\n"},
  };
}

// After a failed compile `result` is the compiler's and `screen` stays empty; otherwise both come
// from the board's run.
struct ProgramRun {
  ProcessResult result;
  std::string screen;  // the PNG's bytes
};

// `name` is the stem of the source, image and picture, so two programs can share one folder
// without overwriting each other's files.
ProgramRun compile_and_run(const TempDir& dir, const std::string& name, const std::string& board,
                           const std::string& source) {
  dir.write(name + ".bas", source);
  ProgramRun run;
  run.result = run_process({ZORVBASIC, "-b", board, "-c", dir.file(name + ".bas")});
  // There is no image to run, and the caller's assertion then shows the compiler's own status and
  // messages.
  if (run.result.exit_status != 0) return run;
  // Replaces the compiler's result, so `out` holds only what the board printed and can be compared
  // exactly.
  run.result = run_process({VBOARD, "--run", dir.file(name + ".bai"), "--screen", dir.file(name + ".png")});
  run.screen = read_file(dir.file(name + ".png"));
  return run;
}

class RoutineRuns : public testing::TestWithParam<RoutineCase> {};

TEST_P(RoutineRuns, DoesWhatItsNameSays) {
  const RoutineCase& c = GetParam();
  TempDir dir;
  // Any target other than "kvx" gets the zorvandel board.
  const std::string board = c.target == "kvx" ? "ka" : "za";
  // Shared by both programs of a drawing case, so they differ in nothing but the call.
  const std::string head = "OPTION target = \"" + c.target + "\"\n" + c.prelude;
  // A line after the call shows that the program went on.
  const ProgramRun with = compile_and_run(dir, "with", board, head + c.call + "\nPRINT \"on\"\n");
  ASSERT_EQ(with.result.exit_status, 0) << with.result.out << with.result.err;
  switch (c.shows) {
    case Shows::OUTPUT:
      // For ABS this is "7\n" and "on\n", together "7\non\n".
      EXPECT_EQ(with.result.out, c.expected + "on\n");
      break;
    case Shows::DRAWING: {
      const ProgramRun without = compile_and_run(dir, "without", board, head + "PRINT \"on\"\n");
      ASSERT_EQ(without.result.exit_status, 0) << without.result.err;
      EXPECT_EQ(with.result.out, "on\n");
      // An empty picture would differ from the other program's and pass for a drawing.
      ASSERT_FALSE(with.screen.empty());
      // Compares the bytes of the PNG files. Both programs print "on", so that line cannot be the
      // difference.
      EXPECT_NE(with.screen, without.screen) << "the call drew nothing";
      break;
    }
    case Shows::NOTHING:
      // The screen is not compared here; reaching the next line is all that is asked.
      EXPECT_EQ(with.result.out, "on\n");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRoutine, RoutineRuns, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<RoutineCase>& info) {
                           // googletest allows no "$" in a test name, so LEFT$ is listed as LEFTS.
                           std::string name = info.param.routine;
                           for (char& ch : name)
                             if (ch == '$') ch = 'S';
                           return name;
                         });

// Checks one direction only: a golden routine without a case fails, while a case for a routine
// outside the table goes unnoticed. The set holds each name once, so the count is 0 or 1.
TEST(RoutineRuns, EveryRoutineOfTheGoldenTableHasACase) {
  std::set<std::string> covered;
  for (const RoutineCase& c : cases()) covered.insert(c.routine);
  for (const testsupport::GoldenRoutine& routine : testsupport::golden_instruction_set().routines)
    EXPECT_EQ(covered.count(routine.name), 1u) << routine.name;
}

}  // namespace
