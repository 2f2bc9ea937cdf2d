#include "main_app.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/stdpaths.h>

#include "code_page.h"
#include "command_answer.h"
#include "main_frame.h"
#include "standard_streams.h"
#include "state_report.h"
#ifndef __WXMSW__
#include "toolkit_log.h"
#endif
#include "version.h"
#include "window_messages.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

namespace {

const char* const HELP_TEXT =
    "usage: zorvbasicw\n"
    "\n"
    "Opens the zorvbasic window. Choose the serial port and the board in its\n"
    "menus, then Load a .bas source (compiled, then downloaded to the board) or\n"
    "a .bai image; the terminal window shows what the board sends, and a line\n"
    "typed there goes to the board when you press Return. Without hardware,\n"
    "Port > Virtual board starts the kit's virtual board to load and talk to.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n";

#ifndef __WXMSW__
// True when the environment names a display for the window. Without one
// the toolkit would fail with a message about its own set-up.
bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}
#endif

}  // namespace

// --help and --version are answered before the toolkit starts, so they work
// without a display; the window takes no other argument.
int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  // Answered before the standard streams are arranged: on Windows the answer
  // goes where the handles the program was started with lead.
  if (first == "--help" || first == "-h") return show_command_answer(HELP_TEXT);
  if (first == "--version") return show_command_answer(std::string("zorvbasicw ") + ZORV_VERSION + "\n");
  prepare_standard_streams();
  // The one option besides those: the window tests' state report (state_report.h).
  const bool state_report = argc == 3 && first == STATE_REPORT_OPTION;
  if (argc > 1 && !state_report) {
    std::fprintf(stderr, "zorvbasicw: %s %s\nTry 'zorvbasicw --help'.\n",
                 first[0] == '-' ? "unknown option" : "takes no file name:", first.c_str());
    return 1;
  }
#ifdef __WXMSW__
  // The manifest makes the narrow file calls take UTF-8, so the window hands
  // the compiler and the port its file names in UTF-8 too.
  wxConvFileName = &wxConvUTF8;
#else
  if (!display_named()) {
    std::fputs("zorvbasicw: the window needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
    return 1;
  }
  pass_over_first_show_layout_complaints();
#endif
  return wxEntry(argc, argv);
}

namespace {

const char* const MAIN_WINDOW_GROUP = "/windows/main";
// One entry a port, "1", "2", ...
const char* const DOWNLOAD_PORTS_GROUP = "/download-ports";
// Of a window pushed past the right or bottom edge, this much stays on the
// display, enough to grab it and pull it back.
const int VISIBLE_MARGIN = 21;

// Moves value into [low, low + extent - VISIBLE_MARGIN]; the low edge wins when the
// area is too small for both.
int keep_on_display(int value, int low, int extent) {
  if (value < low) return low;
  if (value > low + extent - VISIBLE_MARGIN) return low + extent - VISIBLE_MARGIN;
  return value;
}

// Linux keeps the settings file under the user's configuration folder
// ($XDG_CONFIG_HOME/zorvbasic.conf); Windows keeps them in the registry.
#ifdef __WXMSW__
const long CONFIG_STYLE = wxCONFIG_USE_GLOBAL_FILE;
#else
const long CONFIG_STYLE = wxCONFIG_USE_LOCAL_FILE;

// A fresh account may have no configuration folder yet.
void make_settings_folder() {
  wxFileName file(wxFileConfig::GetLocalFileName("zorvbasic", CONFIG_STYLE));
  wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}
#endif

}  // namespace

bool MainApp::OnInit() {
#ifndef __WXMSW__
  wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
#endif
  m_config = std::make_unique<wxConfig>("zorvbasic", wxEmptyString, wxEmptyString,
                                        wxEmptyString, CONFIG_STYLE);
  m_displayArea = wxGetClientDisplayRect();
  // Idle and update events go only where they are wanted, so that a waiting
  // window costs nothing.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  m_frame = new MainFrame("zorvbasic");
  m_port = std::make_unique<TerminalPort>(*m_frame);
  m_board = BOARD_ZORVANDEL_AVR;
  m_lastFile.clear();
  m_messages.Install();
  if (argc == 3 && argv[1] == STATE_REPORT_OPTION) state_report_install(std::string(argv[2].mb_str(*wxConvFileName)));
  LoadSettings();
  const std::string code_page_problem = file_name_code_page_problem();
  if (!code_page_problem.empty())
    m_frame->WriteMessage(wxString::FromUTF8(code_page_problem) + "\n", TerminalText::MessageKind::Error);
  return true;
}

int MainApp::OnExit() {
  m_port.reset();  // closes the port and stops a virtual board
  m_frame = nullptr;  // the toolkit destroys the windows
  return wxApp::OnExit();
}

void MainApp::LoadSettings() {
  const wxString port = m_config->Read("port", "COM1");
  m_board = static_cast<BoardType>(m_config->ReadLong("board", BOARD_ZORVANDEL_AVR));
  // A device path can never match a COM item; it gets an item of its own.
  if (port.Contains("/")) m_frame->AddDevicePortItem(port);
  // A port that cannot be opened at start-up is passed over in silence (and retried).
  m_port->Choose(port, m_board);
  SetBoard(m_board);
  m_downloadPorts.clear();
  wxString port_path;
  for (int n = 1; m_config->Read(wxString::Format("%s/%d", DOWNLOAD_PORTS_GROUP, n), &port_path); n++)
    m_downloadPorts.push_back(port_path);
  RestoreGeometry(MAIN_WINDOW_GROUP);
}

void MainApp::SaveSettings() {
  m_config->Write("port", m_port->Name());
  m_config->Write("board", static_cast<long>(m_board));
  SaveGeometry(MAIN_WINDOW_GROUP);
  m_config->DeleteGroup(DOWNLOAD_PORTS_GROUP);
  for (size_t n = 0; n < m_downloadPorts.size(); n++)
    m_config->Write(wxString::Format("%s/%zu", DOWNLOAD_PORTS_GROUP, n + 1), m_downloadPorts[n]);
#ifndef __WXMSW__
  make_settings_folder();
#endif
  m_config->Flush();
}

void MainApp::RestoreGeometry(const wxString& group) {
  wxPoint position = m_frame->GetPosition();
  wxString x_key = wxString::Format("%s/x", group);
  wxString y_key = wxString::Format("%s/y", group);
  // With no stored place the toolkit's own choice stands; only the size applies.
  bool placed = m_config->HasEntry(x_key) || m_config->HasEntry(y_key);
  int x = m_config->ReadLong(x_key, position.x);
  int y = m_config->ReadLong(y_key, position.y);
  x = keep_on_display(x, m_displayArea.x, m_displayArea.width);
  y = keep_on_display(y, m_displayArea.y, m_displayArea.height);
  wxSize size = m_frame->GetSize();
  int width = m_config->ReadLong(wxString::Format("%s/width", group), size.x);
  int height = m_config->ReadLong(wxString::Format("%s/height", group), size.y);
  if (placed)
    m_frame->SetSize(x, y, width, height);
  else
    m_frame->SetSize(width, height);
  m_frame->Show();
}

void MainApp::SaveGeometry(const wxString& group) {
  wxPoint position = m_frame->GetPosition();
  wxSize size = m_frame->GetSize();
  m_config->Write(wxString::Format("%s/x", group), static_cast<long>(position.x));
  m_config->Write(wxString::Format("%s/y", group), static_cast<long>(position.y));
  m_config->Write(wxString::Format("%s/width", group), static_cast<long>(size.x));
  m_config->Write(wxString::Format("%s/height", group), static_cast<long>(size.y));
}

void MainApp::SetBoard(BoardType board) {
  m_board = board;
  m_frame->CheckBoardItem(board);
  m_port->SetBoard(board);
}
