// vboard --window on an X server of the test's own: the live display, the
// gamepad on the keyboard, the vertical blank, sound and closing the window.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "process.h"
#include "vboard_driver.h"
#include "xdisplay.h"

namespace {

using testsupport::RunOptions;

// A picture with lines, a circle and text, then a wait for vertical blanks that never ends.
const char* const PICTURE_PROGRAM =
    "OPTION target = \"kvx\"\n"
    "CALL CLEAR(0x4F)\n"
    "CALL LINE(0, 20, 159, 20, 0xFF)\n"
    "CALL CIRCLE(80, 60, 25, 0xA3)\n"
    "CALL FILLRECT(10, 90, 30, 20, 0xC8)\n"
    "CALL TEXT(2, 1, \"LIVE\")\n"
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

const char* const SOUND_PROGRAM =
    "OPTION target = \"kvx\"\n"
    "CALL SOUND(440)\n"
    "FOR i = 1 TO 10\n"
    "  CALL WAITFORVSYNC\n"
    "NEXT i\n"
    "CALL SOUND(0)\n"
    "PRINT \"played\"\n";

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

  testsupport::XServer x_;
  testsupport::TempDir dir_;
};

// What ImageMagick makes of a PNG scaled by a whole factor, as the window should show it.
testsupport::XServer::Shot scaled_png(const std::string& path, int factor) {
  auto converted = testsupport::run_process(
      {"/usr/bin/convert", path, "-scale", std::to_string(100 * factor) + "%", "-depth", "8", "ppm:-"});
  testsupport::XServer::Shot shot;
  testsupport::parse_ppm(converted.out, shot);
  return shot;
}

TEST_F(LiveDisplay, WindowShowsTheScreenScaledAndClosingItStopsTheProgram) {
  const std::string image = compile("picture", PICTURE_PROGRAM);
  const std::string png = dir_.file("screen.png");
  auto board = run({"--run", image, "--window", "--screen", png}, on_display());
  const std::string window = x_.wait_for_window("^vboard: picture\\.bai \\(KVX\\)$");
  ASSERT_FALSE(window.empty()) << "no window";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few frames shown
  const auto shown = x_.screenshot(window);

  x_.send_close_request(window);
  EXPECT_EQ(board->wait(60000), 1) << "the status of an interrupt";
  EXPECT_EQ(board->output(), "vboard: stopped: the window was closed\n");
  const auto expected = scaled_png(png, 4);  // the screen is still written
  ASSERT_EQ(expected.width, 640);
  ASSERT_EQ(expected.height, 480);
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 480);
  EXPECT_TRUE(shown.rgb == expected.rgb) << "the window differs from the --screen picture scaled by 4";
}

TEST_F(LiveDisplay, BoardModeShowsTheProgramInFlash) {
  const std::string image = compile("picture", PICTURE_PROGRAM);
  // The picture the program draws, from a run without a window, stopped as Ctrl+C stops it.
  const std::string png = dir_.file("reference.png");
  auto reference = run({"--run", image, "--screen", png}, on_display());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(reference->stop(SIGINT), 1);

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
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto shown = x_.screenshot(window);
  EXPECT_TRUE(shown.rgb == scaled_png(png, 4).rgb);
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
  EXPECT_EQ(board->wait(60000), 1);
}

TEST_F(LiveDisplay, VerticalBlankPacesOnlyWithAWindow) {
  const std::string image = compile("vsync", VSYNC_PROGRAM);
  const auto timed = [&](const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    auto board = run(args, on_display());
    if (args.size() > 2) {
      // The program ends after its 120 frames; its window stays until closed.
      const std::string window = x_.wait_for_window("^vboard: vsync\\.bai \\(KVX\\) - ended$");
      EXPECT_FALSE(window.empty());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      x_.send_close_request(window);
      EXPECT_EQ(board->wait(60000), 0);
      return seconds;
    }
    EXPECT_EQ(board->wait(60000), 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  EXPECT_GE(timed({"--run", image, "--window"}), 1.8) << "120 frames at 60 Hz";
  // Without a window nothing waits: far less than the two seconds of 120 frames.
  EXPECT_LT(timed({"--run", image}), 1.8);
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
    EXPECT_EQ(board->wait(60000), 0) << driver;
    EXPECT_EQ(board->output(), "played\n") << driver;
  }
}

}  // namespace
