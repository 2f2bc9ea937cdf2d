/*
 * Builds the main window and ties its menus, terminal and status bar to the application's port and
 * board. A typed line goes through SendLine to the port, and received bytes come back through
 * PortReceived to the terminal. Port choices from the menus meet in ChoosePort, while PortChanged
 * brings the menu mark, status field and tooltip in line with the port's state. m_devicePaths
 * links menu ids to full device paths and is refilled by RebuildDeviceItems. The constructor runs
 * before the application has its frame pointer and port, so code called from it must not use
 * Port().
 */
#include "main_frame.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>

#include "link/download.h"
#include "link/port_list.h"
#include "link/serial.h"
#include "main_app.h"
#include "state_report.h"
#include "tool_icons.h"
#include "version.h"

namespace {

const int COM_PORT_COUNT = 69;
const int BOARD_COUNT = 4;
// Indexed by board number minus one, as is BOARD_HELP, so both must keep the order of the board
// numbers 1 to 4.
const char* const BOARD_NAMES[BOARD_COUNT] = {"Zorvandel AVR", "Zorvandel PIC", "KVX AVR",
                                              "KVX PIC"};
const char* const BOARD_HELP[BOARD_COUNT] = {
    "Zorvandel AVR", "Zorvandel PIC",
    "This window downloads to Zorvandel boards only; zorvbasic -b ka programs KVX AVR boards",
    "This window downloads to Zorvandel boards only; zorvbasic -b kp programs KVX PIC boards"};
// The port field holds a typical device path (a /dev/serial/by-id name);
// longer ones lose their middle, and the tooltip has them whole.
const int PORT_FIELD_WIDTH = 420;
// Room for a board's 80-column lines and the port field, until the user
// gives the window a size of their own.
const wxSize FIRST_START_SIZE(760, 520);

// A port name as a menu label: "&" would otherwise mark a mnemonic.
wxString port_label(const wxString& name) {
  wxString label = name;
  label.Replace("&", "&&");
  return label;
}

// Stable names under /dev/serial/by-id are shown by that name alone.
wxString device_label(const wxString& path) {
  const wxString by_id = "/dev/serial/by-id/";
  // "/dev/serial/by-id/usb-a&b" becomes "usb-a&&b", which the menu shows as "usb-a&b". The label
  // is therefore no path, and handlers look the path up by item id.
  return port_label(path.StartsWith(by_id) ? path.Mid(by_id.length()) : path);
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
  EVT_MENU_RANGE(ID_DEVICE_FIRST, ID_DEVICE_LAST, MainFrame::OnDeviceSelected)
  EVT_MENU(ID_PORT_VIRTUAL, MainFrame::OnVirtualBoard)
  EVT_MENU(ID_PORT_RESCAN, MainFrame::OnRescanPorts)
  EVT_CLOSE(MainFrame::OnClose)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, FIRST_START_SIZE,
              wxDEFAULT_FRAME_STYLE, "frame") {
  // The menus must exist before they join the menu bar, and the frame is handed to SendLine as
  // plain data because that handler is static.
  BuildToolBar();
  m_portMenu = BuildPortMenu();
  m_boardMenu = BuildBoardMenu();
  wxMenu* help_menu = new wxMenu;
  help_menu->Append(wxID_ABOUT, "&About...", "About Zorvandel Basic...");

  wxMenuBar* menu_bar = new wxMenuBar;
  menu_bar->Append(BuildFileMenu(), "&File");
  menu_bar->Append(m_portMenu, "Port");
  menu_bar->Append(m_boardMenu, "Board");
  menu_bar->Append(help_menu, "Help");
  SetMenuBar(menu_bar);

  m_terminal = new TerminalText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, 0);
  m_terminal->SetLineHandler(SendLine, this);
  m_terminal->Show();
  BuildStatusBar();
}

// The tools carry the same ids as the File menu items, so one event table entry serves both.
void MainFrame::BuildToolBar() {
  m_toolBar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, "toolbar");
  m_toolBar->SetToolBitmapSize(wxSize(26, 25));
  m_toolBar->AddTool(ID_LOAD, "Load", wxBitmap(load_icon_xpm), wxNullBitmap, wxITEM_NORMAL,
                     "Load a program", wxEmptyString);
  m_toolBar->AddTool(ID_RELOAD, "Reload", wxBitmap(reload_icon_xpm), wxNullBitmap,
                     wxITEM_NORMAL, "Reload the last program loaded", wxEmptyString);
  m_toolBar->Realize();
}

wxMenu* MainFrame::BuildFileMenu() {
  wxMenu* menu = new wxMenu;
  menu->Append(ID_LOAD, "&Load...\tCtrl-O", "Load a program");
  menu->Append(ID_RELOAD, "&Reload\tCtrl-R", "Reload the last program loaded");
  menu->AppendSeparator();
  menu->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
  return menu;
}

// Device items first, the way a port is chosen today; the COM names after.
// Every port is a check item marked by CheckPortItem alone, since the items
// between the devices and the COM names would split a radio group in two.
wxMenu* MainFrame::BuildPortMenu() {
  wxMenu* menu = new wxMenu;
  menu->AppendCheckItem(ID_PORT_VIRTUAL, TerminalPort::VIRTUAL_BOARD,
                        "Start the kit's virtual board and use it as the port");
  menu->Append(ID_PORT_OTHER, "Other port...", "Use a serial device given by its path");
  menu->Append(ID_PORT_RESCAN, "Rescan ports", "Look again for serial devices plugged in");
  menu->AppendSeparator();
  menu->Append(wxID_NONE, "-", wxEmptyString);
  for (int n = 1; n <= COM_PORT_COUNT; ++n) {
    // Asks for a new column before COM10, COM20 and so on to COM60, which leaves COM1 to COM9
    // below the general items.
    if (n % 10 == 0) menu->Break();
    wxString label = wxString::Format("COM%d", n);
    // COM1 gets ID_PORT_FIRST and COM69 gets ID_PORT_FIRST + 68. The ids must stay within
    // ID_PORT_LAST, the bound that the event table and CheckPortItem use.
    menu->AppendCheckItem(ID_PORT_FIRST + n - 1, label,
                          wxString::Format("Use serial port %s", label));
  }
  // COM1 is also the port LoadSettings falls back on when none is stored.
  menu->Check(ID_PORT_FIRST, true);
  // Set here already, since RebuildDeviceItems inserts through m_portMenu and the constructor
  // assigns it only after this method returns.
  m_portMenu = menu;
  RebuildDeviceItems();
  return menu;
}

wxMenu* MainFrame::BuildBoardMenu() {
  wxMenu* menu = new wxMenu;
  for (int board = 1; board <= BOARD_COUNT; ++board)
    menu->AppendRadioItem(ID_BOARD_FIRST + board - 1, BOARD_NAMES[board - 1],
                          BOARD_HELP[board - 1]);
  // Offsets 2 and 3 are boards 3 and 4, the KVX pair.
  menu->Enable(ID_BOARD_FIRST + 2, false);
  menu->Enable(ID_BOARD_FIRST + 3, false);
  // The menu shows no help for disabled items: the why stands in the menu.
  menu->AppendSeparator();
  menu->Append(ID_BOARD_KVX_NOTE, "KVX boards: zorvbasic -b ka or -b kp",
               "This window downloads to Zorvandel boards only");
  menu->Enable(ID_BOARD_KVX_NOTE, false);
  return menu;
}

// The fields are fitted once here, because the size handler is bound after the bar is made and may
// not have run yet.
void MainFrame::BuildStatusBar() {
  wxStatusBar* bar = CreateStatusBar(
      2, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_MIDDLE | wxFULL_REPAINT_ON_RESIZE, wxID_ANY,
      "status_line");
  SetStatusText("Welcome to Zorvandel Basic!", 0);
  bar->Bind(wxEVT_MOTION, &MainFrame::OnStatusMotion, this);
  Bind(wxEVT_SIZE, &MainFrame::OnResize, this);
  FitStatusFields();
}

// The port field takes its width, or half of a narrow window.
void MainFrame::FitStatusFields() {
  // The -1 lets the message field take the rest. A client area 700 wide gives the port field 350;
  // from 840 on it gets the full 420.
  const int widths[] = {-1, std::min(PORT_FIELD_WIDTH, GetClientSize().x / 2)};
  SetStatusWidths(2, widths);
}

// Skip passes the event on, so the frame still does its own layout of terminal and bars.
void MainFrame::OnResize(wxSizeEvent& event) {
  if (GetStatusBar()) FitStatusFields();
  event.Skip();
}

// Replaces the device items at the top of the port menu and returns how many devices were
// detected, leaving out typed paths and the chosen port. The new items are unchecked, so a caller
// must see that the mark is set again. The chosen port is asked for only once the application
// knows this frame; during construction there is no port yet.
size_t MainFrame::RebuildDeviceItems() {
  for (const auto& item : m_devicePaths) m_portMenu->Destroy(item.first);
  m_devicePaths.clear();
  // An adapter with a stable name is listed once, by that name: the device
  // the name leads to would be the same adapter again.
  std::vector<wxString> paths, reached;
  for (const SerialPortEntry& port : list_serial_ports()) {
    const wxString name(port.name.c_str(), wxConvFile);
    // Works when the stable name comes earlier in the list: after a by-id entry leading to
    // /dev/ttyUSB0, a later /dev/ttyUSB0 is dropped.
    if (std::find(reached.begin(), reached.end(), name) != reached.end()) continue;
    paths.push_back(name);
    if (!port.device.empty()) reached.emplace_back(port.device.c_str(), wxConvFile);
  }
  const size_t detected = paths.size();
  paths.insert(paths.end(), m_givenPaths.begin(), m_givenPaths.end());
  // The chosen port keeps its item while its device is away.
  if (wxGetApp().Frame() == this) paths.push_back(wxGetApp().Port().Name());
  int id = ID_DEVICE_FIRST;
  for (const wxString& path : paths) {
    // Further paths get no item once the id range is used up; detected devices come first, then
    // typed paths, then the chosen port.
    if (id > ID_DEVICE_LAST) break;
    bool listed = false;
    for (const auto& item : m_devicePaths) listed = listed || item.second == path;
    // A path may come from several sources but gets one item. Names without a slash, such as COM3,
    // have their item elsewhere in the menu.
    if (listed || !path.Contains("/")) continue;
    // The count of items placed so far is the next position, which keeps them in order above the
    // fixed items.
    m_portMenu->InsertCheckItem(m_devicePaths.size(), id, device_label(path),
                                wxString::Format("Use serial port %s", path));
    m_devicePaths[id++] = path;
  }
  return detected;
}

// Makes the check items act as one radio group: the chosen one is marked and the others cleared. A
// name without an item leaves the marks as they were.
void MainFrame::CheckPortItem(const wxString& name) {
  int chosen = wxNOT_FOUND;
  if (name == TerminalPort::VIRTUAL_BOARD) chosen = ID_PORT_VIRTUAL;
  for (const auto& item : m_devicePaths)
    if (item.second == name) chosen = item.first;
  if (chosen == wxNOT_FOUND) {
    int com = m_portMenu->FindItem(port_label(name));
    // The range test turns down a name that happens to match another entry's label, such as
    // "Rescan ports".
    if (com >= ID_PORT_FIRST && com <= ID_PORT_LAST) chosen = com;
  }
  if (chosen == wxNOT_FOUND) return;
  for (wxMenuItem* item : m_portMenu->GetMenuItems())
    if (item->IsCheckable()) item->Check(item->GetId() == chosen);
}

void MainFrame::CheckBoardItem(int board) {
  if (board >= 1 && board <= BOARD_COUNT) m_boardMenu->Check(ID_BOARD_FIRST + board - 1, true);
}

// Remembers a path in m_givenPaths so that its item survives later rescans; a path that already
// has an item is left alone.
void MainFrame::AddDevicePortItem(const wxString& path) {
  for (const auto& item : m_devicePaths)
    if (item.second == path) return;
  m_givenPaths.push_back(path);
  RebuildDeviceItems();
}

void MainFrame::PutChar(wxUniChar ch) { m_terminal->PutChar(ch); }

void MainFrame::FlushPending() { m_terminal->FlushPending(); }

void MainFrame::WriteMessage(const wxString& text, TerminalText::MessageKind kind) {
  m_terminal->WriteMessage(text, kind);
}

void MainFrame::ShowProgress(int sent, int total) {
  const int board = wxGetApp().Board();
  const bool pages = board == BOARD_ZORVANDEL_AVR || board == BOARD_KVX_AVR;
  SetStatusText(wxString::Format("Downloading: %s %d of %d", pages ? "page" : "block", sent, total),
                0);
  // The download holds the event loop: the status bar is painted now or not at all.
  GetStatusBar()->Update();
}

void MainFrame::ShowBox(const wxString& text, const wxString& caption, long icon,
                        const wxString& detail) {
  wxMessageDialog box(this, text, caption, wxOK | icon);
  if (!detail.empty()) box.SetExtendedMessage(detail);
  // Noted before ShowModal, which does not return until the user closes the box.
  state_report_note_box(caption, text);
  box.ShowModal();
}

void MainFrame::PortChanged() {
  const TerminalPort& port = wxGetApp().Port();
  CheckPortItem(port.Name());
  // An open port wins over the other states; "closed for the download" shows between the Suspend
  // and Resume of DownloadFile.
  const char* state = port.IsOpen()      ? "open"
                      : port.Suspended() ? "closed for the download"
                      : port.Retrying()  ? "closed, retrying"
                                         : "closed";
  SetStatusText(wxString::Format("%s: %s", port.Name(), state), 1);
  // The device a COM name stands for, say /dev/ttyS0, is the tooltip's full path.
  m_portTip = wxString(serial_device_path(std::string(port.DevicePath().mb_str(*wxConvFileName))).c_str(), wxConvFile);
}

void MainFrame::PortReopened() {
  const wxString& name = wxGetApp().Port().Name();
  SetStatusText(wxString::Format("Port %s open again", name), 0);
  WriteMessage(wxString::Format("port %s open again\n", name), TerminalText::MessageKind::Report);
}

void MainFrame::PortReceived(const char* bytes, size_t count) {
  // Board bytes are Latin-1 characters; NUL gets its visible symbol.
  for (size_t i = 0; i < count; ++i) {
    // Where char is signed, the byte 0xE9 would be negative; the cast makes it 233, the code of
    // "é".
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    PutChar(wxUniChar(byte == 0 ? 0x2400 : static_cast<int>(byte)));
  }
  FlushPending();
}

void MainFrame::BoardDisplayed(const char* bytes, size_t count) { PortReceived(bytes, count); }

// Returns false when the port is closed, otherwise what Send reports. Characters from 256 up have
// no single byte and go out as "?", so "é" is sent as 0xE9 but "€" as "?".
bool MainFrame::SendLine(void* data, const wxString& line) {
  MainFrame* frame = static_cast<MainFrame*>(data);
  TerminalPort& port = wxGetApp().Port();
  if (!port.IsOpen()) {
    frame->SetStatusText(
        wxString::Format("Port %s is closed: the line was not sent", port.Name()), 0);
    return false;
  }
  std::string bytes;
  for (wxUniChar ch : line) {
    unsigned long code = ch.GetValue();
    bytes += code < 256 ? static_cast<char>(code) : '?';
  }
  // The handler gets the line with a newline; the board wants CR, as its key sends.
  if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  // Added to an empty line too, so a bare Return still sends a CR.
  bytes += '\r';
  return port.Send(bytes);
}

void MainFrame::OnAbout(wxCommandEvent&) {
  ShowBox("Zorvandel Basic " ZORV_VERSION "\n"
          "A BASIC compiler and downloader for Zorvandel and KVX boards.\n"
          "Made by the zorvbasic kit team.",
          "About Zorvandel Basic", wxICON_INFORMATION);
}

// Close raises the close event, so leaving by the menu also saves the settings in OnClose.
void MainFrame::OnExit(wxCommandEvent&) { Close(false); }

void MainFrame::ChoosePort(const wxString& name) {
  TerminalPort& port = wxGetApp().Port();
  if (!port.Choose(name, wxGetApp().Board()))
    ShowBox(wxString::Format("Can't open %s", name), "Open failed", wxICON_ERROR,
            port.LastError());
}

void MainFrame::OnPortSelected(wxCommandEvent& event) {
  ChoosePort(m_portMenu->GetLabelText(event.GetId()));
}

void MainFrame::OnDeviceSelected(wxCommandEvent& event) {
  auto found = m_devicePaths.find(event.GetId());
  // The copy keeps the name valid even if m_devicePaths is refilled while the port is being
  // chosen.
  if (found != m_devicePaths.end()) ChoosePort(wxString(found->second));
}

void MainFrame::OnVirtualBoard(wxCommandEvent&) { ChoosePort(TerminalPort::VIRTUAL_BOARD); }

void MainFrame::OnOtherPort(wxCommandEvent&) {
  const wxString& current = wxGetApp().Port().Name();
  wxTextEntryDialog dialog(this, "Serial device path:", "Other port",
                           current.Contains("/") ? current : wxString("/dev/"));
  if (dialog.ShowModal() != wxID_OK) return;
  wxString path = dialog.GetValue().Strip(wxString::both);
  if (path.empty()) return;
  // The item has to exist before the port is chosen, or CheckPortItem would find nothing to mark.
  AddDevicePortItem(path);
  ChoosePort(path);
}

void MainFrame::OnRescanPorts(wxCommandEvent&) {
  const size_t detected = RebuildDeviceItems();
  // The rebuild destroyed the device items along with any mark on them.
  CheckPortItem(wxGetApp().Port().Name());
  SetStatusText(wxString::Format("Serial devices detected: %zu", detected), 0);
}

void MainFrame::OnBoardSelected(wxCommandEvent& event) {
  // Undoes the numbering of BuildBoardMenu: ID_BOARD_FIRST + 1 is board 2, Zorvandel PIC.
  int board = event.GetId() - ID_BOARD_FIRST + 1;
  if (board >= 1 && board <= BOARD_COUNT) wxGetApp().SetBoard(static_cast<BoardType>(board));
}

// Settings are saved first, while the window can still give its position and size and the port its
// name.
void MainFrame::OnClose(wxCloseEvent&) {
  wxGetApp().SaveSettings();
  wxGetApp().ExitMainLoop();
}

// Shows the full device path while the mouse is over the port field. The tooltip is set again only
// when its text differs, so a port change is picked up at the next mouse movement.
void MainFrame::OnStatusMotion(wxMouseEvent& event) {
  wxStatusBar* bar = GetStatusBar();
  wxRect field;
  bool over_port = bar->GetFieldRect(1, field) && field.Contains(event.GetPosition());
  if (over_port && bar->GetToolTipText() != m_portTip)
    bar->SetToolTip(m_portTip);
  else if (!over_port && bar->GetToolTip())
    bar->UnsetToolTip();
  event.Skip();
}
