// vboard --window on an X server of the test's own: the live display, the
// gamepad on the keyboard, the vertical blank, sound and closing the window.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "process.h"
#include "vboard_driver.h"
#include "xdisplay.h"

namespace {

using testsupport::RunOptions;

// A picture with lines, a circle and text; the program ends once it is drawn.
const char* const PICTURE_DRAWING =
    "OPTION target = \"kvx\"\n"
    "CALL CLEAR(0x4F)\n"
    "CALL LINE(0, 20, 159, 20, 0xFF)\n"
    "CALL CIRCLE(80, 60, 25, 0xA3)\n"
    "CALL FILLRECT(10, 90, 30, 20, 0xC8)\n"
    "CALL TEXT(2, 1, \"LIVE\")\n";

// The same picture, then a wait for vertical blanks that never ends.
const std::string PICTURE_PROGRAM = std::string(PICTURE_DRAWING) +
                                    "DO\n"
                                    "  CALL WAITFORVSYNC\n"
                                    "LOOP\n";

// Prints both gamepads whenever what they read changes.
const char* const GAMEPAD_PROGRAM =
    "OPTION target = \"kvx\"\n"
    "last = -1\n"
    "PRINT \"ready\"\n"
    "DO\n"
    "  CALL WAITFORVSYNC\n"
    "  now = GAMEPAD(0) + 256 * GAMEPAD(1)\n"
    "  IF now <> last THEN PRINT \"pad \"; GAMEPAD(0); \" \"; GAMEPAD(1)\n"
    "  last = now\n"
    "LOOP\n";

const char* const VSYNC_PROGRAM =
    "OPTION target = \"kvx\"\n"
    "FOR i = 1 TO 120\n"
    "  CALL WAITFORVSYNC\n"
    "NEXT i\n";

const char* const MANY_VSYNCS_PROGRAM =
    "OPTION target = \"kvx\"\n"
    "FOR i = 1 TO 1000\n"
    "  FOR j = 1 TO 1000\n"
    "    CALL WAITFORVSYNC\n"
    "  NEXT j\n"
    "NEXT i\n";

const char* const SOUND_PROGRAM =
    "OPTION target = \"kvx\"\n"
    "CALL SOUND(440)\n"
    "FOR i = 1 TO 10\n"
    "  CALL WAITFORVSYNC\n"
    "NEXT i\n"
    "CALL SOUND(0)\n"
    "PRINT \"played\"\n";

// What ImageMagick makes of a PNG scaled by a whole factor, as the window should show it.
testsupport::XServer::Shot scaled_png(const std::string& path, int factor) {
  auto converted = testsupport::run_process(
      {"/usr/bin/convert", path, "-scale", std::to_string(100 * factor) + "%", "-depth", "8", "ppm:-"});
  testsupport::XServer::Shot shot;
  testsupport::parse_ppm(converted.out, shot);
  return shot;
}

class LiveDisplay : public ::testing::Test {
 protected:
  // Compiles `source` as NAME.bas in the test's folder; returns the image's path.
  std::string compile(const std::string& name, const std::string& source) {
    dir_.write(name + ".bas", source);
    RunOptions in_dir;
    in_dir.working_dir = dir_.path();
    auto compiled = testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-c", name + ".bas"}, in_dir);
    EXPECT_EQ(compiled.exit_status, 0) << compiled.out << compiled.err;
    return dir_.file(name + ".bai");
  }
  RunOptions on_display(const std::vector<std::string>& extra = {}) const {
    RunOptions options;
    // The X library's and the sound system's own allocations are not ours to answer for.
    options.env = {"DISPLAY=" + x_.display(), "ASAN_OPTIONS=detect_leaks=0"};
    options.env.insert(options.env.end(), extra.begin(), extra.end());
    return options;
  }
  // Starts vboard with the arguments; its standard error joins its standard output.
  std::unique_ptr<testsupport::BackgroundProcess> run(const std::vector<std::string>& args,
                                                      const RunOptions& options) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", vboardtest::vboard_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<testsupport::BackgroundProcess>(argv, options);
  }

  // The picture PICTURE_DRAWING leaves on the screen, scaled by a whole factor
  // as a window shows it: from a run that ends and writes its screen.
  testsupport::XServer::Shot drawn_picture(int factor) {
    const std::string image = compile("drawing", PICTURE_DRAWING);
    const std::string png = dir_.file("drawing.png");
    auto drawn = testsupport::run_process({vboardtest::vboard_path(), "--run", image, "--screen", png});
    EXPECT_EQ(drawn.exit_status, 0) << drawn.out << drawn.err;
    return scaled_png(png, factor);
  }

  testsupport::XServer x_;
  testsupport::TempDir dir_;
};


TEST_F(LiveDisplay, WindowShowsTheScreenScaledAndClosingItStopsTheProgram) {
  const auto expected = drawn_picture(4);
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 480);
  const std::string image = compile("picture", PICTURE_PROGRAM);
  const std::string png = dir_.file("screen.png");
  auto board = run({"--run", image, "--window", "--screen", png}, on_display());
  const std::string window = x_.wait_for_window("^vboard: picture\\.bai \\(KVX\\)$");
  ASSERT_FALSE(window.empty()) << "no window";
  testsupport::XServer::Shot shown;
  EXPECT_TRUE(testsupport::eventually([&] { return (shown = x_.screenshot(window)).rgb == expected.rgb; },
                                      testsupport::PATIENCE_MS, 200))
      << "the window never showed the picture scaled by 4; last seen " << shown.width << " x " << shown.height;

  x_.send_close_request(window);
  EXPECT_EQ(board->wait(), 1) << "the status of an interrupt";
  EXPECT_EQ(board->output(), "vboard: stopped: the window was closed\n");
  EXPECT_TRUE(scaled_png(png, 4).rgb == expected.rgb) << "the screen is still written, and holds the picture";
}

TEST_F(LiveDisplay, BoardModeShowsTheProgramInFlash) {
  const auto expected = drawn_picture(4);
  const std::string image = compile("picture", PICTURE_PROGRAM);
  const std::string link = dir_.file("board");
  auto board = run({"-b", "ka", "--link", link, "--window"}, on_display());
  ASSERT_TRUE(board->wait_for_output("\n"));
  RunOptions in_dir;
  in_dir.working_dir = dir_.path();
  auto download = testsupport::run_process({ZORVBASIC_PATH, "-b", "ka", "-p", link, "picture.bai"}, in_dir);
  ASSERT_EQ(download.exit_status, 0) << download.out << download.err;
  // The boot loader waits a second after the download's reset, then the program runs.
  const std::string window = x_.wait_for_window("^vboard ka: program in flash \\(KVX\\)$");
  ASSERT_FALSE(window.empty()) << board->output();
  EXPECT_TRUE(testsupport::eventually([&] { return x_.screenshot(window).rgb == expected.rgb; },
                                      testsupport::PATIENCE_MS, 200))
      << "the window never showed the program's picture scaled by 4";
}

TEST_F(LiveDisplay, GamepadReadsTheKeysHeld) {
  const std::string image = compile("pad", GAMEPAD_PROGRAM);
  auto board = run({"--run", image, "--window"}, on_display());
  const std::string window = x_.wait_for_window("^vboard: pad\\.bai");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(board->wait_for_output("pad 0 0\n"));
  x_.xdotool({"windowfocus", "--sync", window});
  struct Case {
    const char* key;
    const char* shown;
  } cases[] = {{"Right", "pad 2 0\n"}, {"space", "pad 16 0\n"}, {"z", "pad 16 0\n"}, {"Tab", "pad 128 0\n"},
               {"d", "pad 0 2\n"},     {"q", "pad 0 16\n"}};
  for (const Case& c : cases) {
    const size_t before = board->output().size();
    x_.xdotool({"keydown", c.key});
    EXPECT_TRUE(board->wait_for_output(c.shown, testsupport::PATIENCE_MS, before)) << c.key << ": " << board->output().substr(before);
    const size_t held = board->output().size();
    x_.xdotool({"keyup", c.key});
    EXPECT_TRUE(board->wait_for_output("pad 0 0\n", testsupport::PATIENCE_MS, held)) << c.key << " released";
  }
  x_.send_close_request(window);
  EXPECT_EQ(board->wait(), 1);
}

TEST_F(LiveDisplay, VerticalBlankPacesOnlyWithAWindow) {
  const std::string image = compile("vsync", VSYNC_PROGRAM);
  const auto start = std::chrono::steady_clock::now();
  auto board = run({"--run", image, "--window"}, on_display());
  // The program ends after its 120 frames; its window stays until closed.
  const std::string window = x_.wait_for_window("^vboard: vsync\\.bai \\(KVX\\) - ended$");
  EXPECT_FALSE(window.empty());
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.8)
      << "120 frames at 60 Hz";
  x_.send_close_request(window);
  EXPECT_EQ(board->wait(), 0);

  // Without a window nothing waits: a million frames, over four hours at
  // 60 Hz, end within the test's patience.
  auto unpaced = run({"--run", compile("many_vsyncs", MANY_VSYNCS_PROGRAM)}, on_display());
  EXPECT_EQ(unpaced->wait(), 0) << "a million WAITFORVSYNC without a window";
}

TEST_F(LiveDisplay, SoundPlaysWithoutAnErrorEvenWithoutASoundCard) {
  const std::string image = compile("sound", SOUND_PROGRAM);
  // SDL's dummy driver, and whatever this machine has (on a server: no sound card at all).
  for (const std::string driver : {"dummy", ""}) {
    RunOptions options = on_display();
    if (!driver.empty()) options.env.push_back("SDL_AUDIODRIVER=" + driver);
    auto board = run({"--run", image, "--window"}, options);
    const std::string window = x_.wait_for_window("^vboard: sound\\.bai \\(KVX\\) - ended$");
    ASSERT_FALSE(window.empty()) << driver;
    x_.send_close_request(window);
    EXPECT_EQ(board->wait(), 0) << driver;
    EXPECT_EQ(board->output(), "played\n") << driver;
  }
}

}  // namespace
