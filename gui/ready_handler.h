// Hands the event loop's news about a watched descriptor (readable, or in
// error) to one function: what the port watch and the virtual board's display
// pipe both need from it.
#pragma once

#include <functional>
#include <utility>

#include <wx/evtloopsrc.h>

class ReadyHandler : public wxEventLoopSourceHandler {
 public:
  explicit ReadyHandler(std::function<void()> on_ready) : m_onReady(std::move(on_ready)) {}
  void OnReadWaiting() override { m_onReady(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override { m_onReady(); }

 private:
  std::function<void()> m_onReady;
};
