// The application object of zorvbasicw: start-up, the settings kept between
// runs (port, board, window placement), the serial port that the terminal
// window keeps open, and the chosen board.
#pragma once

#include <memory>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/gdicmn.h>

#include "link/serial.h"

class MainFrame;

class MainApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  void LoadSettings();
  void SaveSettings();
  void RestoreGeometry(const wxString& group);
  void SaveGeometry(const wxString& group);
  // Makes the name the chosen port and opens it for the terminal; the name
  // stays chosen even when it cannot be opened. Quiet: no box on failure.
  void OpenPort(const wxString& name, bool quiet);
  void ClosePort();
  void SetBoard(int board);

  MainFrame* Frame() const { return m_frame; }
  bool PortOpen() const { return m_portOpen; }
  // The terminal's port; open while PortOpen().
  SerialPort& Port() { return m_port; }
  const wxString& PortName() const { return m_portName; }
  int Board() const { return m_board; }
  const wxString& LastFile() const { return m_lastFile; }
  void SetLastFile(const wxString& path) { m_lastFile = path; }

 private:
  std::unique_ptr<wxConfigBase> m_config;
  wxRect m_displayArea;
  MainFrame* m_frame = nullptr;
  SerialPort m_port;
  bool m_portOpen = false;
  wxString m_portName;
  int m_board = 1;
  wxString m_lastFile;
};

wxDECLARE_APP(MainApp);
