#include "port_watch.h"

#include <utility>

#if wxUSE_EVENTLOOP_SOURCE
#include <poll.h>
#endif

#include "link/serial.h"

PortWatch::PortWatch(const SerialPort& port, std::function<void()> on_readable,
                     std::function<void()> on_gone)
    : m_port(port), m_onReadable(std::move(on_readable)), m_onGone(std::move(on_gone)) {}

PortWatch::~PortWatch() { Stop(); }

#if wxUSE_EVENTLOOP_SOURCE

void PortWatch::Start() {
  m_gone = false;
  m_source.reset(wxEventLoopBase::AddSourceForFD(m_port.fd(), &m_handler,
                                                 wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION));
}

void PortWatch::Wake() {
  if (m_gone) return;
  pollfd port = {m_port.fd(), POLLIN, 0};
  poll(&port, 1, 0);
  // A device that hung up stays ready for ever with nothing to read: left
  // watched, it would keep the loop spinning and starve everything queued for
  // its idle time, so the watch ends here and now (the loop allows a source
  // to be removed from its own callback).
  if (port.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    m_gone = true;
    m_source.reset();
    m_onGone();
    return;
  }
  m_onReadable();
}

void PortWatch::Stop() { m_source.reset(); }

#else

// Longest wait between two reads of the port where the loop cannot watch it.
const int POLL_INTERVAL_MS = 20;

void PortWatch::Start() { m_ticker.Start(POLL_INTERVAL_MS); }

void PortWatch::Stop() { m_ticker.Stop(); }

#endif
