#include "main_frame.h"

#include <wx/bitmap.h>
#include <wx/textdlg.h>

#include "main_app.h"
#include "serial_devices.h"
#include "state_report.h"
#include "terminal_text.h"
#include "tool_icons.h"

namespace {

const int COM_PORT_COUNT = 69;
const int BOARD_COUNT = 4;
const char* const BOARD_NAMES[BOARD_COUNT] = {"Zorvandel AVR", "Zorvandel PIC", "KVX AVR",
                                              "KVX PIC"};
// Bytes taken per poll: a board that never pauses must not keep the window
// from answering the user; the rest is read on the next turn of the loop.
const int POLL_BUDGET = 4096;
const int MAJOR_VERSION = 0;
const int MINOR_VERSION = 1;

// A port name as a menu label: "&" would otherwise mark a mnemonic.
wxString port_label(const wxString& name) {
  wxString label = name;
  label.Replace("&", "&&");
  return label;
}

}  // namespace

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
  EVT_MENU(wxID_ABOUT, MainFrame::OnAbout)
  EVT_MENU(wxID_EXIT, MainFrame::OnExit)
  EVT_MENU_RANGE(ID_PORT_FIRST, ID_PORT_LAST, MainFrame::OnPortSelected)
  EVT_MENU_RANGE(ID_BOARD_FIRST, ID_BOARD_LAST, MainFrame::OnBoardSelected)
  EVT_MENU(ID_LOAD, MainFrame::OnLoad)
  EVT_MENU(ID_RELOAD, MainFrame::OnReload)
  EVT_MENU(ID_PORT_OTHER, MainFrame::OnOtherPort)
  EVT_MENU_RANGE(ID_DEVICE_FIRST, ID_DEVICE_LAST, MainFrame::OnPortSelected)
  EVT_CLOSE(MainFrame::OnClose)
  EVT_IDLE(MainFrame::OnIdle)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, "frame"),
      m_portWatch(wxGetApp().Port(), [this] { PollSerial(); },
                  [this] { CallAfter(&MainFrame::OnPortGone); }) {
  SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  BuildToolBar();

  wxMenu* file_menu = new wxMenu;
  file_menu->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
  m_portMenu = BuildPortMenu();
  m_boardMenu = BuildBoardMenu();
  wxMenu* help_menu = new wxMenu;
  help_menu->Append(wxID_ABOUT, "&About...", "About Zorvandel Basic...");

  wxMenuBar* menu_bar = new wxMenuBar;
  menu_bar->Append(file_menu, "&File");
  menu_bar->Append(m_portMenu, "Port");
  menu_bar->Append(m_boardMenu, "Board");
  menu_bar->Append(help_menu, "Help");
  SetMenuBar(menu_bar);

  m_terminal = new TerminalText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, 0);
  m_terminal->SetLineHandler(SendLine, this);
  m_terminal->Show();

  CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
  const int widths[] = {-2, -1};
  SetStatusWidths(2, widths);
  SetStatusText("Welcome to Zorvandel Basic!", 0);
}

void MainFrame::BuildToolBar() {
  m_toolBar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, "toolbar");
  m_toolBar->SetToolBitmapSize(wxSize(26, 25));
  m_toolBar->AddTool(ID_LOAD, "Load", wxBitmap(load_icon_xpm), wxNullBitmap, wxITEM_NORMAL,
                     "Load a program", wxEmptyString);
  m_toolBar->AddTool(ID_RELOAD, "Reload", wxBitmap(reload_icon_xpm), wxNullBitmap,
                     wxITEM_NORMAL, "Reload the last program loaded", wxEmptyString);
  m_toolBar->Realize();
}

wxMenu* MainFrame::BuildPortMenu() {
  wxMenu* menu = new wxMenu;
  menu->Append(wxID_NONE, "-", wxEmptyString);
  for (int n = 1; n <= COM_PORT_COUNT; ++n) {
    if (n % 10 == 0) menu->Break();
    wxString label = wxString::Format("COM%d", n);
    menu->AppendRadioItem(ID_PORT_FIRST + n - 1, label,
                          wxString::Format("Use serial port %s", label));
  }
  // Present devices join the COM items' radio group, so one mark covers both.
  for (const std::string& device : present_serial_devices()) {
    if (m_nextDeviceId > ID_DEVICE_LAST) break;
    wxString path(device.c_str(), wxConvFile);
    menu->AppendRadioItem(m_nextDeviceId++, port_label(path),
                          wxString::Format("Use serial port %s", path));
  }
  menu->AppendSeparator();
  menu->Append(ID_PORT_OTHER, "Other port...", "Use a serial device given by its path");
  return menu;
}

wxMenu* MainFrame::BuildBoardMenu() {
  wxMenu* menu = new wxMenu;
  for (int board = 1; board <= BOARD_COUNT; ++board)
    menu->AppendRadioItem(ID_BOARD_FIRST + board - 1, BOARD_NAMES[board - 1],
                          BOARD_NAMES[board - 1]);
  menu->Enable(ID_BOARD_FIRST + 2, false);
  menu->Enable(ID_BOARD_FIRST + 3, false);
  return menu;
}

void MainFrame::CheckPortItem(const wxString& name) {
  int id = m_portMenu->FindItem(port_label(name));
  if (id != wxNOT_FOUND) m_portMenu->Check(id, true);
}

void MainFrame::CheckBoardItem(int board) {
  if (board >= 1 && board <= BOARD_COUNT) m_boardMenu->Check(ID_BOARD_FIRST + board - 1, true);
}

void MainFrame::AddDevicePortItem(const wxString& path) {
  if (m_portMenu->FindItem(port_label(path)) != wxNOT_FOUND) return;
  if (m_nextDeviceId > ID_DEVICE_LAST) return;
  // Inserted right after the last radio item, before the separator, so that
  // it stays in the one radio group.
  size_t position = m_portMenu->GetMenuItemCount() - 2;
  m_portMenu->InsertRadioItem(position, m_nextDeviceId++, port_label(path),
                              wxString::Format("Use serial port %s", path));
}

void MainFrame::PutChar(wxUniChar ch) { m_terminal->PutChar(ch); }

void MainFrame::FlushPending() { m_terminal->FlushPending(); }

void MainFrame::SetPolling(bool on) {
  if (on)
    m_portWatch.Start();
  else
    m_portWatch.Stop();
}

void MainFrame::ShowPortState(const wxString& name, bool open) {
  SetStatusText(wxString::Format("%s: %s", name, open ? "open" : "closed"), 1);
}

void MainFrame::ShowBox(const wxString& text, const wxString& caption, long icon,
                        const wxString& detail) {
  wxMessageDialog box(this, text, caption, wxOK | icon);
  if (!detail.empty()) box.SetExtendedMessage(detail);
  state_report_note_box(caption, text);
  box.ShowModal();
}

bool MainFrame::PollSerial() {
  if (!wxGetApp().PortOpen()) return false;
  // One read takes all that waits, up to the budget; a hang-up reads as
  // nothing here, and the port watch reports it.
  unsigned char received[POLL_BUDGET];
  long count = wxGetApp().Port().read(received, sizeof received, 0);
  for (long k = 0; k < count; ++k) {
    // Board bytes are Latin-1 characters (the code itself: a char would be
    // taken in the locale's encoding); NUL gets its visible symbol.
    int code = received[k];
    PutChar(wxUniChar(code == 0 ? 0x2400 : code));
  }
  if (count > 0) FlushPending();
  return count == POLL_BUDGET;
}

void MainFrame::SendLine(void*, const wxString& line) {
  if (!wxGetApp().PortOpen()) return;
  std::string bytes;
  for (wxUniChar ch : line) {
    unsigned long code = ch.GetValue();
    bytes += code < 256 ? static_cast<char>(code) : '?';
  }
  // The handler gets the line with a newline; the board wants CR, as its key sends.
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  bytes += '\r';
  wxGetApp().Port().write_all(bytes.data(), bytes.size());
}

void MainFrame::OnAbout(wxCommandEvent&) {
  ShowBox(wxString::Format("Zorvandel Basic %d.%d\n"
                           "A BASIC compiler and downloader for Zorvandel and KVX boards.\n"
                           "Made by the zorvbasic kit team.",
                           MAJOR_VERSION, MINOR_VERSION),
          "About Zorvandel Basic", wxICON_INFORMATION);
}

void MainFrame::OnExit(wxCommandEvent&) { Close(false); }

void MainFrame::OnPortSelected(wxCommandEvent& event) {
  wxGetApp().OpenPort(m_portMenu->GetLabelText(event.GetId()), false);
}

void MainFrame::OnOtherPort(wxCommandEvent&) {
  const wxString& current = wxGetApp().PortName();
  wxTextEntryDialog dialog(this, "Serial device path:", "Other port",
                           current.Contains("/") ? current : wxString("/dev/"));
  if (dialog.ShowModal() != wxID_OK) return;
  wxString path = dialog.GetValue().Strip(wxString::both);
  if (path.empty()) return;
  AddDevicePortItem(path);
  wxGetApp().OpenPort(path, false);
}

void MainFrame::OnBoardSelected(wxCommandEvent& event) {
  int board = event.GetId() - ID_BOARD_FIRST + 1;
  if (board >= 1 && board <= BOARD_COUNT) wxGetApp().SetBoard(board);
}

void MainFrame::OnClose(wxCloseEvent&) {
  wxGetApp().SaveSettings();
  wxGetApp().ExitMainLoop();
}

void MainFrame::OnIdle(wxIdleEvent& event) {
  if (PollSerial()) event.RequestMore();
}

void MainFrame::OnPortGone() {
  if (!wxGetApp().PortOpen()) return;
  PollSerial();  // what the board sent before it went
  wxGetApp().ClosePort();
}
