// The kit's virtual board, run for the window: vboard (found beside this
// program) started for a board type on a link path of its own, so that a user
// without hardware can load a program and talk to it. What the board's
// program shows on its display (vboard's standard output) is handed back as
// it comes. The board stops with this object.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include "ready_handler.h"

class VirtualBoard {
 public:
  using DisplayOutput = std::function<void(const char* bytes, size_t count)>;

  explicit VirtualBoard(DisplayOutput on_display);
  ~VirtualBoard();
  VirtualBoard(const VirtualBoard&) = delete;
  VirtualBoard& operator=(const VirtualBoard&) = delete;

  // Starts vboard for the board type (1 to 4), stopping a running one first;
  // true once its device is ready behind LinkPath(). Error: why not, in words.
  bool Start(int board, std::string& error);
  void Stop();
  // False once vboard has ended, by itself or stopped.
  bool Running();
  int Board() const { return m_board; }
  // The path the window opens as its port while the virtual board is chosen.
  const std::string& LinkPath() const { return m_linkPath; }

 private:
  void ReadDisplay();
  // Reads vboard's first line, the device it serves; false when none came.
  bool AwaitDevice(std::string& error);
  void CloseOutput();

  DisplayOutput m_onDisplay;
  ReadyHandler m_handler{[this] { ReadDisplay(); }};
  std::unique_ptr<wxEventLoopSource> m_source;
  std::string m_linkPath;
  int m_pid = -1;
  int m_output = -1;  // vboard's standard output
  int m_board = 0;
};
