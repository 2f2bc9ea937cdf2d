// The application object of zorvbasicw: start-up, the settings kept between
// runs (port, board, window placement), the terminal's port (which the frame
// asks for its state), and the chosen board.
#pragma once

#include <memory>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/gdicmn.h>

#include "download.h"
#include "terminal_port.h"
#include "window_messages.h"

class MainFrame;

class MainApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  void LoadSettings();
  void SaveSettings();
  void RestoreGeometry(const wxString& group);
  void SaveGeometry(const wxString& group);
  void SetBoard(BoardType board);

  MainFrame* Frame() const { return m_frame; }
  TerminalPort& Port() { return *m_port; }
  BoardType Board() const { return m_board; }
  const wxString& LastFile() const { return m_lastFile; }
  void SetLastFile(const wxString& path) { m_lastFile = path; }
  WindowMessages& Messages() { return m_messages; }

 private:
  std::unique_ptr<wxConfigBase> m_config;
  wxRect m_displayArea;
  MainFrame* m_frame = nullptr;
  std::unique_ptr<TerminalPort> m_port;
  WindowMessages m_messages;
  BoardType m_board = BOARD_ZORVANDEL_AVR;
  wxString m_lastFile;
};

wxDECLARE_APP(MainApp);
