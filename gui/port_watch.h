// Wakes the main frame when the open port has bytes to read. Where the event
// loop can watch a descriptor (Unix), it watches the port itself, so board
// output shows at once and an idle window costs nothing; elsewhere a timer
// reads the port every 20 ms.
#pragma once

#include <functional>
#include <memory>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include "ready_handler.h"

class SerialPort;

class PortWatch {
 public:
  // on_readable is called when bytes may wait; on_gone when the device hung up.
  PortWatch(const SerialPort& port, std::function<void()> on_readable, std::function<void()> on_gone);
  ~PortWatch();
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  // Called right after the port was opened, and before it is closed.
  void Start();
  void Stop();

 private:
#if wxUSE_EVENTLOOP_SOURCE
  // Tells bytes waiting from a hang-up, which the loop reports as readable too.
  void Wake();
  ReadyHandler m_handler{[this] { Wake(); }};
  std::unique_ptr<wxEventLoopSource> m_source;
  bool m_gone = false;
#else
  class Ticker : public wxTimer {
   public:
    explicit Ticker(PortWatch& watch) : m_watch(watch) {}
    void Notify() override { m_watch.m_onReadable(); }

   private:
    PortWatch& m_watch;
  };
  Ticker m_ticker{*this};
#endif
  const SerialPort& m_port;
  std::function<void()> m_onReadable;
  std::function<void()> m_onGone;
};
