// The main window of zorvbasicw: toolbar (Load, Reload), the File, Port,
// Board and Help menus, the status bar and the terminal window; the Load and
// Reload commands, and the polling that feeds board output to the terminal.
#pragma once

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "port_watch.h"

class TerminalText;

enum {
  ID_PORT_FIRST = 6000,  // COMn is ID_PORT_FIRST + n - 1
  ID_PORT_LAST = 6068,
  ID_LOAD = 6069,
  ID_BOARD_FIRST = 6070,  // BoardType b is ID_BOARD_FIRST + b - 1
  ID_BOARD_LAST = 6073,
  ID_RELOAD = 6074,
  ID_PORT_OTHER = 6075,   // "Other port...": asks for a device path
  ID_DEVICE_FIRST = 6076, // devices present at start-up, then paths the user gave
  ID_DEVICE_LAST = 6575,
};

class MainFrame : public wxFrame {
 public:
  explicit MainFrame(const wxString& title);

  // Marks the Port item labelled with the name; no item, no change.
  void CheckPortItem(const wxString& name);
  void CheckBoardItem(int board);
  // Gives a device path an item of its own in the Port menu, unless it has one.
  void AddDevicePortItem(const wxString& path);
  void PutChar(wxUniChar ch);
  void FlushPending();
  // The port is watched for board output only while it is open.
  void SetPolling(bool on);
  // The second field of the status bar names the port and whether it is open.
  void ShowPortState(const wxString& name, bool open);

  // A modal box over the frame; detail, when given, is shown under the text.
  void ShowBox(const wxString& text, const wxString& caption, long icon,
               const wxString& detail = wxEmptyString);
  template <typename... Args>
  void ShowWarning(const wxString& format, Args... args) {
    ShowBox(wxString::Format(format, args...), "Warning", wxICON_EXCLAMATION);
  }

  void LoadFile(const wxString& path);
  void DownloadFile(const wxString& image_path);

 private:
  void BuildToolBar();
  wxMenu* BuildPortMenu();
  wxMenu* BuildBoardMenu();
  // Reads what the board sent; true when the read stopped with bytes still waiting.
  bool PollSerial();
  static void SendLine(void* frame, const wxString& line);

  void OnAbout(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnPortSelected(wxCommandEvent& event);
  void OnOtherPort(wxCommandEvent& event);
  void OnBoardSelected(wxCommandEvent& event);
  void OnLoad(wxCommandEvent& event);
  void OnReload(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnIdle(wxIdleEvent& event);
  // The device hung up (a USB adapter pulled out): the port is closed.
  void OnPortGone();

  wxMenu* m_portMenu = nullptr;
  wxMenu* m_boardMenu = nullptr;
  wxToolBar* m_toolBar = nullptr;
  TerminalText* m_terminal = nullptr;
  PortWatch m_portWatch;
  int m_nextDeviceId = ID_DEVICE_FIRST;

  wxDECLARE_EVENT_TABLE();
};
