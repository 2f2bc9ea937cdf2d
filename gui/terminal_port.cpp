#include "terminal_port.h"

#include "virtual_board.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

const int TERMINAL_BAUD = 57600;
const int RETRY_INTERVAL_MS = 1000;
// Bytes taken per read: a board that never pauses must not keep the window
// from answering the user; the watch wakes again for the rest.
const size_t READ_BUDGET = 4096;

// The reason of a failed open, short: the field names the port already, and
// a device that is not there at all is the common case (an adapter unplugged,
// a COM number this computer lacks).
wxString short_reason(const std::string& device, const std::string& error) {
#ifndef _WIN32
  std::error_code unused;
  if (!std::filesystem::exists(std::filesystem::symlink_status(device, unused))) return "no such device";
#else
  (void)device;  // the device namespace has no files to look for
#endif
  const size_t colon = error.rfind(": ");
  std::string reason = colon == std::string::npos ? error : error.substr(colon + 2);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return wxString::FromUTF8(reason);
}

}  // namespace

const char* const TerminalPort::VIRTUAL_BOARD = "Virtual board";

TerminalPort::TerminalPort(Listener& listener)
    : m_listener(listener),
      m_name("COM1"),
      m_watch(m_serial, [this] { ReadWaiting(); }, [this] { CallAfter(&TerminalPort::OnGone); }),
      m_retry(this),
      m_virtualBoard(std::make_unique<VirtualBoard>([this](const char* bytes, size_t count) {
        m_listener.BoardDisplayed(bytes, count);
      })) {
  Bind(wxEVT_TIMER, &TerminalPort::OnRetry, this);
}

TerminalPort::~TerminalPort() {
  m_retry.Stop();
  Close();
}

bool TerminalPort::Choose(const wxString& name, int board) {
  m_retry.Stop();
  Close();
  m_suspended = false;
  m_name = name;
  m_board = board;
  if (!IsVirtualBoard()) m_virtualBoard->Stop();
  bool opened = Open();
  if (!opened) m_retry.Start(RETRY_INTERVAL_MS);
  m_listener.PortChanged();
  return opened;
}

void TerminalPort::Suspend() {
  m_retry.Stop();
  Close();
  m_suspended = true;
  m_listener.PortChanged();
}

void TerminalPort::Resume() {
  m_suspended = false;
  if (!Open()) m_retry.Start(RETRY_INTERVAL_MS);
  m_listener.PortChanged();
}

void TerminalPort::SetBoard(int board) {
  if (board == m_board) return;
  m_board = board;
  if (IsVirtualBoard()) Choose(m_name, board);
}

wxString TerminalPort::DevicePath() const {
  if (IsVirtualBoard()) return wxString(m_virtualBoard->LinkPath().c_str(), wxConvFile);
  return m_name;
}

wxString TerminalPort::Label() const {
  if (IsVirtualBoard()) return m_name;
  return wxString(serial_port_label(std::string(m_name.mb_str(*wxConvFileName))).c_str(), wxConvFile);
}

bool TerminalPort::Send(const std::string& bytes) {
  return m_open && m_serial.write_all(bytes.data(), bytes.size());
}

bool TerminalPort::Open() {
  if (IsVirtualBoard() && (!m_virtualBoard->Running() || m_virtualBoard->Board() != m_board)) {
    std::string error;
    if (!m_virtualBoard->Start(m_board, error)) {
      m_lastError = wxString::FromUTF8(error);
      m_closedReason = m_lastError;
      return false;
    }
  }
  const std::string port_name(DevicePath().mb_str(*wxConvFileName));
  if (!m_serial.open(port_name, TERMINAL_BAUD)) {
    m_lastError = wxString::FromUTF8(m_serial.error());
    m_closedReason = short_reason(serial_device_path(port_name), m_serial.error());
    return false;
  }
  m_lastError.clear();
  m_closedReason.clear();
  m_open = true;
  m_watch.Start();
  return true;
}

void TerminalPort::Close() {
  if (!m_open) return;
  m_open = false;
  m_watch.Stop();
  m_serial.close();
}

void TerminalPort::ReadWaiting() {
  if (!m_open) return;
  // One read takes all that waits, up to the budget; a hang-up reads as
  // nothing here, and the watch reports it.
  char received[READ_BUDGET];
  long count = m_serial.read(received, sizeof received, 0);
  if (count > 0) m_listener.PortReceived(received, static_cast<size_t>(count));
}

void TerminalPort::OnGone() {
  if (!m_open) return;
  ReadWaiting();  // what the board sent before it went
  Close();
  m_closedReason = "the device hung up";
  m_retry.Start(RETRY_INTERVAL_MS);
  m_listener.PortChanged();
}

void TerminalPort::OnRetry(wxTimerEvent&) {
  const wxString reason_before = m_closedReason;
  if (!Open()) {
    if (m_closedReason != reason_before) m_listener.PortChanged();  // say why it stays closed now
    return;
  }
  m_retry.Stop();
  m_listener.PortChanged();
  m_listener.PortReopened();
}
