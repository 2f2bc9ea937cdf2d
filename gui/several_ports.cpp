// Board > Download to several ports...: one image to the boards on the ports
// the user checks, all at once, with the summary in the terminal window.
#include <wx/choicdlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "link/download.h"
#include "main_app.h"
#include "main_frame.h"

namespace {

using Kind = TerminalText::MessageKind;

std::string file_name(const wxString& path) { return std::string(path.mb_str(*wxConvFileName)); }

}  // namespace

// Walks the device items in identifier order and drops a path that already stands under another
// item. The virtual board's device is appended last, and only when it has a path.
std::vector<wxString> MainFrame::PortChoices() const {
  std::vector<wxString> choices;
  for (const auto& item : m_devicePaths)
    if (std::find(choices.begin(), choices.end(), item.second) == choices.end()) choices.push_back(item.second);
  const TerminalPort& port = wxGetApp().Port();
  if (port.IsVirtualBoard() && !port.DevicePath().empty()) choices.push_back(port.DevicePath());
  return choices;
}

void MainFrame::OnDownloadToSeveral(wxCommandEvent&) {
  MainApp& app = wxGetApp();
  const std::vector<wxString> choices = PortChoices();
  if (choices.empty()) {
    ShowWarning("No serial ports found");
    return;
  }
  const wxString program = AskForProgramFile("Select a file to download to several boards");
  if (program.empty()) return;

  wxArrayString labels;
  wxArrayInt checked;
  // The labels keep the order of choices, so an index in the dialog is also an index into choices.
  // A port remembered from the last download but not offered now is left unchecked.
  for (size_t index = 0; index < choices.size(); index++) {
    labels.Add(choices[index]);
    const std::vector<wxString>& last = app.DownloadPorts();
    if (std::find(last.begin(), last.end(), choices[index]) != last.end()) checked.Add(static_cast<int>(index));
  }
  wxMultiChoiceDialog port_dialog(this, "Download to the boards on these ports:", "Download to several ports",
                                  labels);
  port_dialog.SetSelections(checked);
  if (port_dialog.ShowModal() != wxID_OK) return;
  std::vector<wxString> chosen;
  for (int index : port_dialog.GetSelections()) chosen.push_back(choices[static_cast<size_t>(index)]);
  if (chosen.empty()) {
    ShowWarning("No port chosen");
    return;
  }
  // Remembered before compiling, so the same ports come up checked again even when the program
  // fails to compile.
  app.SetDownloadPorts(chosen);

  // Compiling comes before the terminal's port is suspended: a failure returns here with the port
  // untouched, and no path leaves it suspended without the Resume below.
  const wxString image = ImageFor(program);
  if (image.empty()) return;
  std::vector<std::string> ports;
  for (const wxString& port : chosen) ports.push_back(file_name(port));
  // The downloads open their ports themselves, the terminal's among them.
  TerminalPort& terminal = app.Port();
  // Noted now because Suspend closes the port; one that was not open is neither suspended nor
  // resumed.
  const bool was_open = terminal.IsOpen();
  if (was_open) terminal.Suspend();
  std::vector<DownloadResult> results;
  const auto start = std::chrono::steady_clock::now();
  {
    wxBusyCursor busy;
    SetStatusText(wxString::Format("Downloading %s to %zu boards", wxFileName(image).GetFullName(), ports.size()), 0);
    // The download call below holds up the event loop until it returns, so the status bar must be
    // repainted here for the message to be seen.
    GetStatusBar()->Update();
    results = download_to_ports(ports, app.Board(), file_name(image));
  }
  size_t done = 0;
  WriteMessage(wxString::Format("download of %s to %zu board%s:\n", wxFileName(image).GetFullName(), ports.size(),
                                ports.size() == 1 ? "" : "s"),
               Kind::Report);
  // The results are matched to the ports by position: results[index], ports[index] and
  // chosen[index] mean the same board.
  for (size_t index = 0; index < ports.size(); index++) {
    if (results[index].ok()) {
      done++;
      WriteMessage("  " + chosen[index] + ": done\n", Kind::Report);
    } else {
      WriteMessage("  " + chosen[index] + ": " + wxString::FromUTF8(download_failure_text(results[index])) + "\n",
                   Kind::Error);
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // With three ports and one failure this reads "2 done, 1 failed" and the time, and goes to the
  // terminal as an error; it is a plain report only when every port succeeded.
  const wxString summary =
      wxString::Format("%zu done, %zu failed, in %.1f s", done, ports.size() - done, took.count());
  WriteMessage(summary + "\n", done == ports.size() ? Kind::Report : Kind::Error);
  SetStatusText(summary, 0);
  if (was_open) terminal.Resume();
}
