#include "main_app.h"

#include <cstdio>
#include <string>

#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/stdpaths.h>

#include "main_frame.h"
#include "standard_streams.h"
#include "state_report.h"
#include "version.h"
#include "window_messages.h"

#ifdef __WXMSW__
wxIMPLEMENT_APP(MainApp);
#else
wxIMPLEMENT_APP_NO_MAIN(MainApp);

// --help and --version are answered before the toolkit starts, so they work
// without a display; every other argument is ignored, as the window takes none.
int main(int argc, char** argv) {
  prepare_standard_streams();
  std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help") {
    std::fputs(
        "usage: zorvbasicw\n"
        "\n"
        "Opens the zorvbasic window. Choose the serial port and the board in its\n"
        "menus, then Load a .bas source (compiled, then downloaded to the board) or\n"
        "a .bai image; the terminal window shows what the board sends, and a line\n"
        "typed there goes to the board when you press Return. Without hardware,\n"
        "Port > Virtual board starts the kit's virtual board to load and talk to.\n",
        stdout);
    return checked_exit_status(0, "zorvbasicw: ");
  }
  if (first == "--version") {
    std::printf("zorvbasicw %s\n", ZORV_VERSION);
    return checked_exit_status(0, "zorvbasicw: ");
  }
  return wxEntry(argc, argv);
}
#endif

namespace {

const char* const MAIN_WINDOW_GROUP = "/windows/main";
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
  state_report_install();
  LoadSettings();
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
  RestoreGeometry(MAIN_WINDOW_GROUP);
}

void MainApp::SaveSettings() {
  m_config->Write("port", m_port->Name());
  m_config->Write("board", static_cast<long>(m_board));
  SaveGeometry(MAIN_WINDOW_GROUP);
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
