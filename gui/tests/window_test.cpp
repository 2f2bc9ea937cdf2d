// zorvbasicw under a real X server, driven through its keys, menus, toolbar
// and dialogs; boards are a pseudo-terminal held by the test or the virtual board.
#include <gtest/gtest.h>

#include <memory>

#include <filesystem>
#include <functional>
#include <string>

#include "process.h"
#include "version.h"
#include "window_session.h"

namespace {

using guitest::WindowSession;
using guitest::WindowState;
using testsupport::PtyPair;

std::string settings_for_port(const std::string& port, const std::string& extra = "") {
  return "port=" + port + "\n" + extra;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> split_items(const std::string& items) {
  std::vector<std::string> list;
  for (size_t at = 0, bar; (bar = items.find('|', at)) != std::string::npos; at = bar + 1)
    list.push_back(items.substr(at, bar - at));
  return list;
}

// The colours of the first copy of `part` in the window, one letter a character.
std::string colours_of(const WindowState& state, const std::string& part) {
  size_t at = state.text.find(part);
  if (at == std::string::npos) return "";
  // The report counts characters; the text is UTF-8, ASCII in these cases.
  return state.colours.substr(at, part.size());
}

// Picks the n-th toolbar picture (0 Load, 1 Reload) and clicks it.
void click_tool(WindowSession& session, int n) {
  int x = 0, y = 0;
  ASSERT_TRUE(session.find_tool(n, x, y)) << "toolbar picture " << n << " not on the screen";
  session.click(x, y);
}

// Answers the file dialog of Load with a name typed into its location field.
// The dialog starts in the program's working folder, the session's own; a
// name, unlike a full path, leaves the field's completion nothing to add.
void choose_file(WindowSession& session, const std::string& name) {
  const std::string dialog = session.wait_for_window("Select a file to load");
  ASSERT_FALSE(dialog.empty());
  session.focus(dialog);
  session.key("ctrl+l");
  session.type(name);
  session.key("Return");
}

// Picks an item of the Port menu by its label. Detected devices come first,
// as many as this computer has, so the keys are counted from the menu itself.
void choose_port_item(WindowSession& session, const std::string& label) {
  const std::string items = session.state().field("port-items");
  std::string keys = "Right";
  for (const std::string& item : split_items(items)) {
    keys += " Down";
    if (item == label) return session.menu_keys(keys + " Return");
  }
  ADD_FAILURE() << "no Port item " << label << " in " << items;
}

// Port > Other port..., answered with a path.
void choose_other_port(WindowSession& session, const std::string& path) {
  choose_port_item(session, "Other port...");
  const std::string dialog = session.wait_for_window("Other port");
  ASSERT_FALSE(dialog.empty());
  session.focus(dialog);
  session.key("ctrl+a");
  session.type(path);
  session.key("Return");
  EXPECT_TRUE(guitest::eventually([&] { return !session.window_shown("Other port"); }));
}

// Dismisses the box with this caption and waits until it is gone.
void dismiss_box(WindowSession& session, const std::string& caption) {
  const std::string box = session.wait_for_window(caption);
  ASSERT_FALSE(box.empty()) << caption << " box not shown";
  session.focus(box);
  session.key("Return");
  EXPECT_TRUE(guitest::eventually([&] { return !session.window_shown(caption); }));
}

TEST(GuiStart, FirstStartMarksCom1AndZorvandelAvrAndSavesOnExit) {
  WindowSession session;
  session.start();
  WindowState state = session.state();
  EXPECT_EQ(state.field("menus"), "&File|Port|Board|Help|");
  EXPECT_EQ(state.field("file-items"), "Load...|Reload|Exit|");
  EXPECT_EQ(state.field("port-item"), "COM1");
  EXPECT_EQ(state.field("board-item"), "Zorvandel AVR");
  EXPECT_EQ(state.field("board-disabled"), "KVX AVR|KVX PIC|KVX boards: zorvbasic -b ka or -b kp|");
  EXPECT_EQ(state.field("status"), "Welcome to Zorvandel Basic!");
  // Detected devices (none, or what this computer has) come first, then the
  // virtual board and the port commands, then the COM names.
  const std::string ports = state.field("port-items");
  const std::string commands = "Virtual board|Other port...|Rescan ports|-|COM1|COM2|COM3|";
  ASSERT_TRUE(contains(ports, commands)) << ports;
  for (const std::string& device : split_items(ports.substr(0, ports.find(commands))))
    EXPECT_NE(device.rfind("COM", 0), 0u) << "the COM names come after the devices: " << ports;
  EXPECT_TRUE(contains(ports, "|COM68|COM69|"));
  EXPECT_TRUE(state.boxes.empty()) << "COM1 is tried quietly at start-up";

  guitest::Geometry shown = session.geometry(session.main_window());
  session.menu_keys("Up Return");  // File > Exit, the last item
  ASSERT_EQ(session.wait_exit(), 0);
  auto settings = session.read_settings();
  EXPECT_EQ(settings["port"], "COM1");
  EXPECT_EQ(settings["board"], "1");
  EXPECT_EQ(settings["windows/main/x"], std::to_string(shown.x));
  EXPECT_EQ(settings["windows/main/y"], std::to_string(shown.y));
  EXPECT_EQ(settings["windows/main/width"], std::to_string(shown.width));
  EXPECT_EQ(settings["windows/main/height"], std::to_string(shown.height));
}

// Stored values that match no item still stand: the port is tried and kept,
// the board is used, and both are written back.
TEST(GuiStart, StoredPortAndBoardWithoutItemsAreKept) {
  WindowSession session;
  session.write_settings("port=COM70\nboard=3\n");
  session.start();
  WindowState state = session.state();
  EXPECT_EQ(state.field("port-item"), "COM1");
  EXPECT_EQ(state.field("board-item"), "KVX AVR");
  EXPECT_EQ(state.field("port-status"), "COM70: closed, retrying");
  EXPECT_TRUE(state.boxes.empty());
  session.send_close_request();
  ASSERT_EQ(session.wait_exit(), 0);
  auto settings = session.read_settings();
  EXPECT_EQ(settings["port"], "COM70");
  EXPECT_EQ(settings["board"], "3");
}

struct Placement {
  const char* name;
  guitest::Geometry stored;
  guitest::Geometry shown;
};

class GuiPlacement : public ::testing::TestWithParam<Placement> {};

// The display is 1280 x 1024: a corner past the right or bottom edge keeps
// 21 pixels of the window on it, one above or left of it goes to the edge.
TEST_P(GuiPlacement, StoredPlacementIsKeptOnTheDisplay) {
  const Placement& placement = GetParam();
  WindowSession session;
  const guitest::Geometry& stored = placement.stored;
  session.write_settings("[windows/main]\nx=" + std::to_string(stored.x) +
                         "\ny=" + std::to_string(stored.y) +
                         "\nwidth=" + std::to_string(stored.width) +
                         "\nheight=" + std::to_string(stored.height) + "\n");
  session.start();
  const guitest::Geometry& want = placement.shown;
  guitest::Geometry shown;
  EXPECT_TRUE(guitest::eventually([&] {
    shown = session.geometry(session.main_window());
    return shown.x == want.x && shown.y == want.y && shown.width == want.width &&
           shown.height == want.height;
  })) << "shown at " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
  session.focus_main_window();
  session.key("alt+x");
  ASSERT_EQ(session.wait_exit(), 0);
  auto settings = session.read_settings();
  EXPECT_EQ(settings["windows/main/x"], std::to_string(want.x));
  EXPECT_EQ(settings["windows/main/y"], std::to_string(want.y));
  EXPECT_EQ(settings["windows/main/width"], std::to_string(want.width));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiPlacement,
    ::testing::Values(Placement{"past_right_and_bottom", {5000, 5000, 3000, 300},
                                {1259, 1003, 3000, 300}},
                      Placement{"above_and_left", {-50, -60, 500, 400}, {0, 0, 500, 400}},
                      Placement{"inside", {100, 200, 640, 480}, {100, 200, 640, 480}}),
    [](const ::testing::TestParamInfo<Placement>& info) { return info.param.name; });

struct CloseWay {
  const char* name;
  std::function<void(WindowSession&)> close;
};

void PrintTo(const CloseWay& way, std::ostream* out) { *out << way.name; }
void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class GuiClose : public ::testing::TestWithParam<CloseWay> {};

TEST_P(GuiClose, SavesPortBoardAndPlacement) {
  PtyPair board;
  WindowSession session;
  session.start();
  choose_other_port(session, board.slave_path());
  session.menu_keys("Right Right Down Down Return");  // Board > Zorvandel PIC
  WindowState state = session.state_when([&](const WindowState& s) {
    return s.field("port-open") == "yes" && s.field("board-item") == "Zorvandel PIC";
  });
  EXPECT_EQ(state.field("port-item"), board.slave_path());
  EXPECT_EQ(state.field("board-item"), "Zorvandel PIC");

  session.move_main_window(123, 77);
  guitest::Geometry moved = session.geometry(session.main_window());
  GetParam().close(session);
  ASSERT_EQ(session.wait_exit(), 0);
  auto settings = session.read_settings();
  EXPECT_EQ(settings["port"], board.slave_path());
  EXPECT_EQ(settings["board"], "2");
  EXPECT_EQ(settings["windows/main/x"], "123");
  EXPECT_EQ(settings["windows/main/y"], "77");
  EXPECT_EQ(settings["windows/main/width"], std::to_string(moved.width));
  EXPECT_EQ(settings["windows/main/height"], std::to_string(moved.height));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GuiClose,
    ::testing::Values(CloseWay{"alt_x",
                               [](WindowSession& s) {
                                 s.focus_main_window();
                                 s.key("alt+x");
                               }},
                      CloseWay{"close_box", [](WindowSession& s) { s.send_close_request(); }},
                      CloseWay{"file_exit",
                               [](WindowSession& s) { s.menu_keys("Up Return"); }}),
    [](const ::testing::TestParamInfo<CloseWay>& info) { return info.param.name; });

}  // namespace

namespace {

// The board's bytes arrive unasked; the line being typed is blue, Backspace
// edits it (and nothing before it), and Return sends it and takes it out of
// the window, so that the board's echo shows it once.
TEST(GuiTerminal, ShowsBoardBytesAndSendsEnteredLines) {
  PtyPair board;
  WindowSession session;
  session.write_settings(settings_for_port(board.slave_path()));
  session.start();
  ASSERT_EQ(session.state().field("port-open"), "yes");
  EXPECT_EQ(session.state().field("port-status"), board.slave_path() + ": open");

  // Latin-1 for every byte, a symbol for NUL; a prompt shows without its newline.
  board.write(std::string("Hello\r\ncaf\xe9 \x00!\nprompt? ", 23));
  const std::string shown = "Hello\r\ncaf\xc3\xa9 \xe2\x90\x80!\nprompt? ";
  WindowState state = session.state_when([&](const WindowState& s) { return s.text == shown; });
  EXPECT_EQ(state.text, shown);
  EXPECT_EQ(state.colours, std::string(23, 'k'));

  session.focus_main_window();
  session.type("42 gox");
  session.key("BackSpace");
  state = session.state_when([&](const WindowState& s) { return s.text == shown + "42 go"; });
  EXPECT_EQ(state.colours, std::string(23, 'k') + "bbbbb");
  // Board text that arrives meanwhile goes before the line being typed.
  board.write("tick\n");
  state = session.state_when(
      [&](const WindowState& s) { return s.text == shown + "tick\n42 go"; });
  EXPECT_EQ(state.colours, std::string(28, 'k') + "bbbbb");
  session.key("Return");
  EXPECT_EQ(board.read_until("\r"), "42 go\r");
  state = session.state_when([&](const WindowState& s) { return s.text == shown + "tick\n"; });
  EXPECT_EQ(state.text, shown + "tick\n") << "the typed copy goes once the line is sent";
  board.write("42 go\r\n");
  const std::string echoed = shown + "tick\n42 go\r\n";
  state = session.state_when([&](const WindowState& s) { return s.text == echoed; });
  EXPECT_EQ(state.text, echoed);
  EXPECT_EQ(state.colours, std::string(35, 'k'));

  // Backspace stops where the typed line starts; the board's text stays.
  session.type("ab");
  session.key("BackSpace BackSpace BackSpace BackSpace");
  session.type("z");
  state = session.state_when([&](const WindowState& s) { return s.text == echoed + "z"; });
  EXPECT_EQ(state.text, echoed + "z");

  // Typing goes on at the end even when the cursor was put elsewhere.
  session.key("ctrl+Home");
  session.type("y");
  state = session.state_when([&](const WindowState& s) { return s.text == echoed + "zy"; });
  EXPECT_EQ(state.text, echoed + "zy");
  EXPECT_EQ(state.colours, std::string(35, 'k') + "bb");
}

// A line entered while no port is open stays in the window, and the status
// bar says why it was not sent.
TEST(GuiTerminal, LineTypedWithThePortClosedIsKept) {
  WindowSession session;
  session.write_settings(settings_for_port(session.files().file("gone")));
  session.start();
  session.focus_main_window();
  session.type("hello");
  session.key("Return");
  WindowState state = session.state_when(
      [](const WindowState& s) { return contains(s.field("status"), "not sent"); });
  EXPECT_EQ(state.field("status"),
            "Port " + session.files().file("gone") + " is closed: the line was not sent");
  EXPECT_EQ(state.text, "hello");
  EXPECT_EQ(state.colours, "bbbbb");
}

// A board that goes away (a USB adapter pulled out) hangs up the line: the
// window shows what came before, closes the port, says so and tries it again.
TEST(GuiTerminal, HungUpPortIsClosedAndRetried) {
  auto board = std::make_unique<PtyPair>();
  WindowSession session;
  // The window holds on to the name it was given; a link of the test's own
  // keeps its retries away from the next pseudo-terminal that takes the number.
  const std::string device = session.files().file("adapter");
  std::filesystem::create_symlink(board->slave_path(), device);
  session.write_settings(settings_for_port(device));
  session.start();
  ASSERT_EQ(session.state().field("port-open"), "yes");
  board->write("last words\n");
  session.state_when([](const WindowState& s) { return contains(s.text, "last words"); });
  std::filesystem::remove(device);
  board.reset();
  WindowState state = session.state_when([](const WindowState& s) { return s.field("port-open") == "no"; });
  EXPECT_EQ(state.field("port-open"), "no");
  EXPECT_EQ(state.field("port-status"), device + ": closed, retrying");
  EXPECT_EQ(state.text, "last words\n");
}

struct WarningCase {
  const char* name;
  bool port_opens;
  std::function<void(WindowSession&)> act;
  std::function<std::string(const WindowSession&)> box;
};

void PrintTo(const WarningCase& warning, std::ostream* out) { *out << warning.name; }

class GuiWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(GuiWarning, ShowsTheBoxAndNothingElse) {
  const WarningCase& warning = GetParam();
  PtyPair board;
  WindowSession session;
  session.files().write("notes.txt", "not a program\n");
  session.write_settings(
      settings_for_port(warning.port_opens ? board.slave_path() : session.files().file("gone")));
  session.start();
  ASSERT_EQ(session.state().field("port-open"), warning.port_opens ? "yes" : "no");
  warning.act(session);
  ASSERT_FALSE(session.wait_for_window("Warning").empty());
  WindowState state = session.state();
  EXPECT_EQ(state.boxes, std::vector<std::string>{warning.box(session)});
  dismiss_box(session, "Warning");
  EXPECT_FALSE(session.window_shown("Select a file to load"));
  EXPECT_EQ(session.state().text, "") << "nothing was compiled or downloaded";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiWarning,
    ::testing::Values(
        WarningCase{"load_with_port_closed", false,
                    [](WindowSession& s) { click_tool(s, 0); },
                    [](const WindowSession&) { return "Warning: Serial port not open"; }},
        WarningCase{"reload_with_port_closed", false,
                    [](WindowSession& s) { click_tool(s, 1); },
                    [](const WindowSession&) { return "Warning: No last file to reload"; }},
        WarningCase{"reload_before_any_load", true,
                    [](WindowSession& s) { click_tool(s, 1); },
                    [](const WindowSession&) { return "Warning: No last file to reload"; }},
        WarningCase{"reload_after_cancelled_load", true,
                    [](WindowSession& s) {
                      click_tool(s, 0);
                      const std::string dialog = s.wait_for_window("Select a file to load");
                      s.focus(dialog);
                      s.key("Escape");
                      guitest::eventually(
                          [&] { return !s.window_shown("Select a file to load"); });
                      click_tool(s, 1);
                    },
                    [](const WindowSession&) { return "Warning: No last file to reload"; }},
        WarningCase{"unknown_file_type", true,
                    [](WindowSession& s) {
                      click_tool(s, 0);
                      choose_file(s, "notes.txt");
                    },
                    [](const WindowSession& s) {
                      return "Warning: Unknown file type: " + s.files().file("notes.txt");
                    }}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return info.param.name; });

// A path typed for "Other port..." that cannot be opened is still the chosen port.
TEST(GuiPort, OtherPortThatFailsStaysChosenAndIsSaved) {
  WindowSession session;
  session.start();
  const std::string missing = session.files().file("no-such-tty");
  choose_other_port(session, missing);
  dismiss_box(session, "Open failed");
  WindowState state = session.state();
  EXPECT_EQ(state.boxes, std::vector<std::string>{"Open failed: Can't open " + missing});
  EXPECT_EQ(state.field("port-item"), missing);
  EXPECT_EQ(state.field("port-open"), "no");
  EXPECT_EQ(state.field("port-status"), missing + ": closed, retrying");
  // A rescan keeps the paths the user gave.
  choose_port_item(session, "Rescan ports");
  state = session.state_when(
      [](const WindowState& s) { return contains(s.field("status"), "Serial devices detected: "); });
  const std::string items = state.field("port-items");
  EXPECT_LT(items.find(missing + "|"), items.find("Virtual board|")) << items;
  EXPECT_EQ(state.field("port-item"), missing);
  session.send_close_request();
  ASSERT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.read_settings()["port"], missing);
}

// A long device path fits the status bar by losing its middle; the field's
// tooltip has it whole.
TEST(GuiPort, LongPortPathIsWholeInTheTooltip) {
  PtyPair board;
  WindowSession session;
  const std::string device =
      session.files().file("usb-Example_Serial_Adapter_with_a_long_name_0123456789-if00-port0");
  std::filesystem::create_symlink(board.slave_path(), device);
  session.write_settings(settings_for_port(device));
  session.start();
  ASSERT_EQ(session.state().field("port-open"), "yes");
  guitest::Geometry frame = session.geometry(session.main_window());
  // The port field is the right-hand one, at the bottom of the frame.
  session.click(frame.x + frame.width - 150, frame.y + frame.height - 8);
  WindowState state = session.state_when(
      [&](const WindowState& s) { return s.field("status-tooltip") == device; });
  EXPECT_EQ(state.field("status-tooltip"), device);
  EXPECT_EQ(state.field("port-status"), device + ": open");
}

TEST(GuiAbout, ShowsTheKitsVersion) {
  WindowSession session;
  session.start();
  session.menu_keys("Right Right Right Down Return");
  ASSERT_FALSE(session.wait_for_window("About Zorvandel Basic").empty());
  WindowState state = session.state();
  ASSERT_EQ(state.boxes.size(), 1u);
  EXPECT_EQ(state.boxes[0].rfind("About Zorvandel Basic: Zorvandel Basic " ZORV_VERSION "\\n", 0), 0u)
      << state.boxes[0];
  dismiss_box(session, "About Zorvandel Basic");
}

}  // namespace

namespace {

// A virtual Zorvandel AVR board on a pseudo-terminal behind the link `port`.
class VirtualBoard {
 public:
  VirtualBoard(const testsupport::TempDir& files, const std::vector<std::string>& extra)
      : port_(files.file("port")) {
    std::vector<std::string> argv = {VBOARD_PATH, "-b", "za", "--link", port_,
                                     "--flash", files.file("flash")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<testsupport::BackgroundProcess>(argv);
  }
  bool ready() {
    return guitest::eventually([&] { return testsupport::file_exists(port_); }, 30000);
  }
  const std::string& port() const { return port_; }

 private:
  std::string port_;
  std::unique_ptr<testsupport::BackgroundProcess> process_;
};

class GuiLoad : public ::testing::Test {
 protected:
  // The window comes up with the virtual board as its open port.
  void start(const std::vector<std::string>& board_options = {}) {
    board_ = std::make_unique<VirtualBoard>(session_.files(), board_options);
    ASSERT_TRUE(board_->ready());
    session_.write_settings(settings_for_port(
        board_->port(), "[windows/main]\nx=0\ny=0\nwidth=640\nheight=420\n"));
    session_.start();
    ASSERT_EQ(session_.state().field("port-open"), "yes");
  }

  WindowSession session_;
  std::unique_ptr<VirtualBoard> board_;
};

// Port > Virtual board starts the kit's own board: Load compiles an example,
// downloads it, and the program's questions show up without a key pressed.
// The answer typed into the window shows once, as the board echoes it, so the
// window's text after the exchange is the board's output. The board stops
// with the window.
TEST(GuiVirtualBoard, StartsFromThePortMenuAndRunsAnExample) {
  WindowSession session;
  session.write_settings("[windows/main]\nx=0\ny=0\nwidth=640\nheight=420\n");
  session.files().write("hello.bas", testsupport::read_file(EXAMPLES_DIR "/hello.bas"));
  session.start();
  choose_port_item(session, "Virtual board");
  WindowState state =
      session.state_when([](const WindowState& s) { return s.field("port-open") == "yes"; });
  ASSERT_EQ(state.field("port-item"), "Virtual board");
  EXPECT_EQ(state.field("port-status"), "Virtual board: open");
  const std::string link = state.field("port-device");
  EXPECT_TRUE(testsupport::file_exists(link)) << link;

  session.focus_main_window();
  session.key("ctrl+o");
  choose_file(session, "hello.bas");
  state = session.state_when(
      [](const WindowState& s) { return contains(s.text, "What is your name? "); });
  EXPECT_TRUE(contains(state.text, "code size:")) << state.text;
  EXPECT_TRUE(contains(state.text, " bytes) to the virtual board in ")) << state.text;

  session.focus_main_window();
  session.type("Ada");
  session.key("Return");
  state = session.state_when(
      [](const WindowState& s) { return contains(s.text, "How old are you? "); });
  const std::string exchange = state.text.substr(state.text.find("What is your name? "));
  EXPECT_EQ(exchange, "What is your name? Ada\r\nHello, Ada!\r\nHow old are you? ");
  EXPECT_EQ(colours_of(state, exchange), std::string(exchange.size(), 'k'));
  EXPECT_TRUE(state.boxes.empty());
  session.save_screenshot(session.main_window(), SCREENSHOT_PATH);

  // Another board type starts the virtual board again as that board: Reload
  // then speaks the PIC boot loader's protocol to it.
  session.menu_keys("Right Right Down Down Return");  // Board > Zorvandel PIC
  session.state_when([](const WindowState& s) { return s.field("board-item") == "Zorvandel PIC"; });
  session.focus_main_window();
  session.key("ctrl+r");
  state = session.state_when([](const WindowState& s) {
    return s.text.rfind("What is your name? ") > s.text.find("How old are you? ");
  });
  EXPECT_TRUE(state.boxes.empty()) << state.boxes[0];
  EXPECT_EQ(state.field("port-item"), "Virtual board");

  session.send_close_request();
  ASSERT_EQ(session.wait_exit(), 0);
  EXPECT_FALSE(testsupport::file_exists(link)) << "the board stops with the window";
  EXPECT_EQ(session.read_settings()["port"], "Virtual board");
}

// What the virtual board's program shows on its display comes to the window.
TEST(GuiVirtualBoard, ShowsTheBoardsDisplayOutput) {
  WindowSession session;
  session.files().write("shown.bas",
                        "OPTION target = \"zorvandel\"\nDISPLAY \"on the display\"\n");
  session.start();
  choose_port_item(session, "Virtual board");
  session.state_when([](const WindowState& s) { return s.field("port-open") == "yes"; });
  session.focus_main_window();
  session.key("ctrl+o");
  choose_file(session, "shown.bas");
  WindowState state = session.state_when(
      [](const WindowState& s) { return contains(s.text, "on the display"); });
  EXPECT_TRUE(contains(state.text, "on the display")) << state.text;
  EXPECT_EQ(colours_of(state, "on the display"), std::string(14, 'k'));
}

// A program that draws puts its picture in the virtual board's display
// window as soon as it runs; the window goes with the board.
TEST(GuiVirtualBoard, ShowsADrawingProgramInTheBoardsDisplayWindow) {
  WindowSession session;
  session.files().write("tiles.bas", testsupport::read_file(EXAMPLES_DIR "/zorvandel_graphics.bas"));
  session.start();
  choose_port_item(session, "Virtual board");
  session.state_when([](const WindowState& s) { return s.field("port-open") == "yes"; });
  session.focus_main_window();
  session.key("ctrl+o");
  choose_file(session, "tiles.bas");
  const std::string display = "vboard za: program in flash (Zorvandel) - ended";
  EXPECT_FALSE(session.wait_for_window(display, 60000).empty()) << session.state().text;
  session.send_close_request();
  ASSERT_EQ(session.wait_exit(), 0);
  EXPECT_TRUE(guitest::eventually([&] { return !session.window_shown(display); }, 30000))
      << "the display window stays after the window closed";
}

// A board that is stopped and started again on the same path (a replugged
// adapter, a power cycle) is opened again without the user doing anything.
TEST_F(GuiLoad, BoardThatComesBackIsReopened) {
  ASSERT_NO_FATAL_FAILURE(start());
  board_.reset();
  WindowState state = session_.state_when(
      [](const WindowState& s) { return s.field("port-open") == "no"; });
  EXPECT_EQ(state.field("port-status"), session_.files().file("port") + ": closed, retrying");
  board_ = std::make_unique<VirtualBoard>(session_.files(), std::vector<std::string>{});
  ASSERT_TRUE(board_->ready());
  // The window tries once a second; the time-out leaves a busy machine room.
  const std::string again = "port " + board_->port() + " open again\n";
  state = session_.state_when(
      [&](const WindowState& s) { return s.field("port-open") == "yes" && contains(s.text, again); },
      15000);
  EXPECT_EQ(state.field("port-open"), "yes");
  EXPECT_EQ(state.text, again);
  EXPECT_EQ(state.colours, std::string(again.size(), 'g'));
  EXPECT_EQ(state.field("status"), "Port " + board_->port() + " open again");
  EXPECT_EQ(state.field("port-status"), board_->port() + ": open");
}

// Kit messages start lines of their own even after a prompt that left its
// line open, reports in green and errors in red; Load and Reload work from
// the File menu's keys.
TEST_F(GuiLoad, KitMessagesStandApartInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(start());
  session_.files().write("guess.bas", "OPTION target = \"zorvandel\"\nINPUT \"Your guess? \"; g\n");
  session_.focus_main_window();
  session_.key("ctrl+o");
  choose_file(session_, "guess.bas");
  WindowState state = session_.state_when(
      [](const WindowState& s) { return contains(s.text, "Your guess? "); });
  const std::string downloaded = "downloaded guess.bai (";
  ASSERT_TRUE(contains(state.text, downloaded)) << state.text;
  const std::string download_line = state.text.substr(state.text.find(downloaded));
  EXPECT_TRUE(contains(download_line, " bytes) to " + board_->port() + " in ")) << download_line;
  EXPECT_EQ(colours_of(state, "code size:"), std::string(10, 'g'));
  EXPECT_EQ(colours_of(state, downloaded), std::string(downloaded.size(), 'g'));
  EXPECT_TRUE(contains(state.field("status"), downloaded)) << state.field("status");

  session_.files().write("guess.bas", "OPTION target = \"zorvandel\"\nPRINT \"fixed\" +\n");
  session_.focus_main_window();
  session_.key("ctrl+r");
  state = session_.state_when([](const WindowState& s) { return contains(s.text, "error: "); });
  EXPECT_TRUE(contains(state.text, "Your guess? \nerror: ")) << state.text;
  const std::string error = state.text.substr(state.text.find("error: "));
  EXPECT_EQ(colours_of(state, error), std::string(error.size(), 'r')) << error;
  EXPECT_EQ(state.field("status"), "Compilation failed");
}

// A syntax error is reported in the window, with no box and no download,
// and the image of an earlier good compile stays as it was; Reload compiles
// the corrected file. The long folder name makes the report longer than any
// fixed message buffer would hold.
TEST_F(GuiLoad, SyntaxErrorIsShownAndReloadCompilesTheFix) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string folder = "sources_kept_in_a_folder_whose_name_is_long_enough_to_make_"
                             "the_error_report_run_past_two_hundred_characters_in_all_so_that_"
                             "no_part_of_it_may_be_cut_off_on_its_way_to_the_window";
  std::filesystem::create_directory(session_.files().file(folder));
  const std::string name = folder + "/greet.bas";
  const std::string source = session_.files().file(name);
  session_.files().write(name, "OPTION target = \"zorvandel\"\nPRINT \"good before\"\n");
  auto good = testsupport::run_process({ZORVBASIC_PATH, "-b", "za", "-c", source});
  const std::string image = session_.files().file(folder + "/greet.bai");
  ASSERT_TRUE(testsupport::file_exists(image)) << good.out;
  const std::string good_image = testsupport::read_file(image);
  const std::string good_map = testsupport::read_file(session_.files().file(folder + "/greet.map"));
  session_.files().write(name, "OPTION target = \"zorvandel\"\nPRINT \"fixed\" +\n");
  click_tool(session_, 0);
  choose_file(session_, name);
  const std::string where = "  file '" + source + "', line 2\n";
  WindowState state =
      session_.state_when([&](const WindowState& s) { return contains(s.text, where); });
  EXPECT_TRUE(contains(state.text, "error: ")) << state.text;
  EXPECT_TRUE(state.boxes.empty());
  EXPECT_FALSE(session_.window_shown("Warning"));
  EXPECT_FALSE(contains(state.text, "code size:")) << "no size report after an error";
  EXPECT_EQ(testsupport::read_file(image), good_image);
  EXPECT_EQ(testsupport::read_file(session_.files().file(folder + "/greet.map")), good_map);
  EXPECT_EQ(testsupport::names_in(session_.files().file(folder)),
            (std::set<std::string>{"greet.bas", "greet.bai", "greet.map", "greet.sym"}))
      << "a temporary file was left beside the image";

  session_.files().write(name, "OPTION target = \"zorvandel\"\nPRINT \"fixed at last\"\n");
  click_tool(session_, 1);
  state = session_.state_when(
      [](const WindowState& s) { return contains(s.text, "fixed at last"); });
  EXPECT_TRUE(contains(state.text, "fixed at last")) << state.text;
  EXPECT_TRUE(state.boxes.empty());
}

// A board that never answers: the download's own report and the reason are
// in the window, the box follows, and the terminal's port is open again.
TEST_F(GuiLoad, DownloadToASilentBoardFailsAndReopensThePort) {
  ASSERT_NO_FATAL_FAILURE(start({"--fault", "no-answer"}));
  session_.files().write("quiet.bas", "OPTION target = \"zorvandel\"\nPRINT 1\n");
  click_tool(session_, 0);
  choose_file(session_, "quiet.bas");
  ASSERT_FALSE(session_.wait_for_window("Warning", 120000).empty());
  WindowState state = session_.state();
  EXPECT_EQ(state.boxes, std::vector<std::string>{"Warning: Download failed"});
  EXPECT_TRUE(contains(state.text, " -- failed\n")) << state.text;
  EXPECT_TRUE(contains(state.text, "Download failed: ")) << state.text;
  dismiss_box(session_, "Warning");
  EXPECT_EQ(session_.state().field("port-open"), "yes");
}

// An image file is downloaded as it is, without a compilation, and does not
// become the file that Reload repeats.
TEST_F(GuiLoad, ImageIsDownloadedAndLeavesNothingToReload) {
  ASSERT_NO_FATAL_FAILURE(start());
  session_.files().write("shown.bas",
                         "OPTION target = \"zorvandel\"\nPRINT \"straight from the image\"\n");
  auto compiled = testsupport::run_process(
      {ZORVBASIC_PATH, "-b", "za", "-c", session_.files().file("shown.bas")});
  ASSERT_TRUE(testsupport::file_exists(session_.files().file("shown.bai"))) << compiled.out;
  click_tool(session_, 0);
  choose_file(session_, "shown.bai");
  WindowState state = session_.state_when(
      [](const WindowState& s) { return contains(s.text, "straight from the image"); });
  EXPECT_TRUE(contains(state.text, "straight from the image")) << state.text;
  EXPECT_FALSE(contains(state.text, "code size:")) << "nothing was compiled";
  click_tool(session_, 1);
  dismiss_box(session_, "Warning");
  EXPECT_EQ(session_.state().boxes, std::vector<std::string>{"Warning: No last file to reload"});
}

}  // namespace
