// The main window of zorvbasicw: toolbar (Load, Reload), the File, Port,
// Board and Help menus, the status bar and the terminal window; the Load and
// Reload commands. It shows what the application's terminal port reports.
#pragma once

#include <map>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "terminal_port.h"
#include "terminal_text.h"

enum {
  ID_PORT_FIRST = 6000,  // COMn is ID_PORT_FIRST + n - 1
  ID_PORT_LAST = 6068,
  ID_LOAD = 6069,
  ID_BOARD_FIRST = 6070,  // BoardType b is ID_BOARD_FIRST + b - 1
  ID_BOARD_LAST = 6073,
  ID_RELOAD = 6074,
  ID_PORT_OTHER = 6075,   // "Other port...": asks for a device path
  ID_DEVICE_FIRST = 6076, // detected devices, then paths the user gave
  ID_DEVICE_LAST = 6575,
  ID_PORT_VIRTUAL = 6576, // "Virtual board": starts vboard and uses it
  ID_PORT_RESCAN = 6577,  // "Rescan ports": the detected devices again
  ID_BOARD_KVX_NOTE = 6578, // disabled: where KVX boards are programmed
  ID_DOWNLOAD_SEVERAL = 6579, // one image to the boards on several ports
};

class MainFrame : public wxFrame, public TerminalPort::Listener {
 public:
  explicit MainFrame(const wxString& title);

  // Marks the Port item that stands for the port name; no item, no change.
  void CheckPortItem(const wxString& name);
  void CheckBoardItem(int board);
  // Gives a device path an item of its own in the Port menu, unless it has one.
  void AddDevicePortItem(const wxString& path);
  // Field 0 shows the text cut to fit, the tooltip shows it whole.
  void SetStatusText(const wxString& text, int number = 0) override;
  // The last text given to field 0, whole.
  const wxString& StatusMessage() const { return m_message; }
  void PutChar(wxUniChar ch);
  void FlushPending();
  void WriteMessage(const wxString& text, TerminalText::MessageKind kind);
  // The download's progress in the status bar, shown at once.
  void ShowProgress(int sent, int total);

  // A modal box over the frame; detail, when given, is shown under the text.
  void ShowBox(const wxString& text, const wxString& caption, long icon,
               const wxString& detail = wxEmptyString);
  template <typename... Args>
  void ShowWarning(const wxString& format, Args... args) {
    ShowBox(wxString::Format(format, args...), "Warning", wxICON_EXCLAMATION);
  }

  void LoadFile(const wxString& path);
  void DownloadFile(const wxString& image_path);

  // What the terminal port reports.
  void PortChanged() override;
  void PortReopened() override;
  void PortReceived(const char* bytes, size_t count) override;
  void BoardDisplayed(const char* bytes, size_t count) override;

 private:
  void BuildToolBar();
  wxMenu* BuildFileMenu();
  wxMenu* BuildPortMenu();
  wxMenu* BuildBoardMenu();
  void BuildStatusBar();
  void FitStatusFields();
  void OnResize(wxSizeEvent& event);
  wxString FittedMessage();
  // The Port menu's device items: what is detected now, the paths the user
  // gave, and the chosen port even while its device is away. Returns how
  // many devices were detected.
  size_t RebuildDeviceItems();
  void ChoosePort(const wxString& name);
  static bool SendLine(void* frame, const wxString& line);

  void OnAbout(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnPortSelected(wxCommandEvent& event);
  void OnDeviceSelected(wxCommandEvent& event);
  void OnVirtualBoard(wxCommandEvent& event);
  void OnOtherPort(wxCommandEvent& event);
  void OnRescanPorts(wxCommandEvent& event);
  void OnBoardSelected(wxCommandEvent& event);
  void OnLoad(wxCommandEvent& event);
  void OnReload(wxCommandEvent& event);
  void OnDownloadToSeveral(wxCommandEvent& event);
  // The ports a download to several boards may go to: the Port menu's
  // devices, and the virtual board's device while it is the port.
  std::vector<wxString> PortChoices() const;
  // The file dialog for a .bas or .bai file; "" when the user cancelled.
  wxString AskForProgramFile(const wxString& title);
  // Compiles a source (an image is taken as it is); "" when that failed.
  wxString ImageFor(const wxString& path);
  void OnClose(wxCloseEvent& event);
  // The port field's tooltip is the port's full path, over that field only.
  void OnStatusMotion(wxMouseEvent& event);

  wxMenu* m_portMenu = nullptr;
  wxMenu* m_comMenu = nullptr;  // COM1 ... COMn, a submenu of the Port menu
  wxMenu* m_boardMenu = nullptr;
  wxToolBar* m_toolBar = nullptr;
  TerminalText* m_terminal = nullptr;
  std::map<int, wxString> m_devicePaths;  // device item identifier -> path
  std::vector<wxString> m_givenPaths;     // paths typed for "Other port..."
  wxString m_portTip;
  wxString m_message;  // field 0's text, whole

  wxDECLARE_EVENT_TABLE();
};
