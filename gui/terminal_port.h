// The serial port of the terminal window, all in one place: which port is
// chosen, whether it is open, the watch that reads it, the retry that opens it
// again once its device comes back (a USB adapter replugged, a board's power
// cycled), and the virtual board while that is the chosen port. The
// application owns it; the frame asks it and hears from it as its listener.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "link/serial.h"
#include "port_watch.h"

class VirtualBoard;

class TerminalPort : public wxEvtHandler {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // The chosen port changed, opened or closed: ask the port what it is now.
    virtual void PortChanged() = 0;
    // The retry opened the chosen port again.
    virtual void PortReopened() = 0;
    virtual void PortReceived(const char* bytes, size_t count) = 0;
    // What the virtual board's program shows on its display.
    virtual void BoardDisplayed(const char* bytes, size_t count) = 0;
  };

  // The Port item and the stored port name that stand for the virtual board.
  static const char* const VIRTUAL_BOARD;

  explicit TerminalPort(Listener& listener);
  ~TerminalPort() override;

  // Closes the open port (not to be retried), makes the name the chosen port
  // and opens it at 57600 baud; the board type is the virtual board's. A port
  // that cannot be opened is tried again every second. False when it did not open now.
  bool Choose(const wxString& name, int board);
  // Closes the port for a download, which opens the device itself; Resume
  // opens it again (or starts the retry).
  void Suspend();
  void Resume();
  // The virtual board, when chosen, is started again for a new board type.
  void SetBoard(int board);

  bool IsOpen() const { return m_open; }
  bool IsVirtualBoard() const { return m_name == VIRTUAL_BOARD; }
  // The port is closed against the user's will and tried every second.
  bool Retrying() const { return m_retry.IsRunning(); }
  // Closed while a download has the device.
  bool Suspended() const { return m_suspended; }
  const wxString& Name() const { return m_name; }
  // What the serial layer opens for the chosen port (the virtual board's link).
  wxString DevicePath() const;
  // Why the last open failed, in words fit for the user.
  const wxString& LastError() const { return m_lastError; }
  // Why the port is closed, in a few words without the port's name ("no
  // such device"); empty while it is open.
  const wxString& ClosedReason() const { return m_closedReason; }
  // The port as the status bar names it: "COM1 (/dev/ttyS0)", a device path
  // as it is, or the virtual board.
  wxString Label() const;
  // Sends bytes to the board; false when the port is closed or the write failed.
  bool Send(const std::string& bytes);

 private:
  bool Open();
  void Close();
  // Hands what waits (up to a budget) to the listener.
  void ReadWaiting();
  void OnGone();
  void OnRetry(wxTimerEvent& event);

  Listener& m_listener;
  wxString m_name;
  bool m_open = false;
  bool m_suspended = false;
  int m_board = 1;
  wxString m_lastError;
  wxString m_closedReason;
  SerialPort m_serial;
  PortWatch m_watch;
  wxTimer m_retry;
  std::unique_ptr<VirtualBoard> m_virtualBoard;
};
