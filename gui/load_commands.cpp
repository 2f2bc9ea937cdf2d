// The Load and Reload commands: pick a file, compile it when it is a source
// file, and download the image with the terminal's port closed around it.
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>
#include <string>

#include "compiler/compiler.h"
#include "link/board_family.h"
#include "link/download.h"
#include "main_app.h"
#include "main_frame.h"

namespace {

using Kind = TerminalText::MessageKind;

}  // namespace

void MainFrame::OnLoad(wxCommandEvent&) {
  if (!wxGetApp().Port().IsOpen()) {
    ShowWarning("Serial port not open");
    return;
  }
  const wxString path = AskForProgramFile("Select a file to load");
  if (!path.empty()) LoadFile(path);
}

wxString MainFrame::AskForProgramFile(const wxString& title) {
  // Both letter cases, since the file chooser's patterns heed case.
  wxFileDialog dialog(this, title, wxEmptyString, wxEmptyString,
                      "Basic source files (*.bas)|*.bas;*.BAS|"
                      "Basic compiled image files (*.bai)|*.bai;*.BAI",
                      wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void MainFrame::OnReload(wxCommandEvent&) {
  if (wxGetApp().LastFile().empty()) {
    ShowWarning("No last file to reload");
    return;
  }
  LoadFile(wxString(wxGetApp().LastFile()));
}

void MainFrame::LoadFile(const wxString& path) {
  if (!wxGetApp().Port().IsOpen()) {
    ShowWarning("Serial port not open");
    return;
  }
  const wxString image = ImageFor(path);
  if (!image.empty()) DownloadFile(image);
}

wxString MainFrame::ImageFor(const wxString& path) {
  std::string file(path.mb_str(*wxConvFileName));
  if (has_bai_extension(file)) return path;
  if (!has_bas_extension(file)) {
    ShowWarning("Unknown file type: %s", path);
    return wxEmptyString;
  }
  std::string image = output_name_for(file);
  wxGetApp().SetLastFile(path);
  bool compiled;
  {
    wxBusyCursor busy;
    SetStatusText(wxString::Format("Compiling %s", wxFileName(path).GetFullName()), 0);
    // The reports are written in the error colour from their records.
    MainApp& app = wxGetApp();
    const DiagnosticRenderer in_colour = [&app](const Diagnostic& diagnostic) {
      const std::string text = render_diagnostic(diagnostic);
      app.Messages().Write(text.data(), text.size(), Kind::Error);
      return std::string();
    };
    compiled = compile_file(file.c_str(), image.c_str(), 0, in_colour) == 1;
  }
  // A failed compilation has written its report to the terminal; no box.
  if (!compiled) {
    SetStatusText("Compilation failed", 0);
    return wxEmptyString;
  }
  return wxString(image.c_str(), wxConvFile);
}

void MainFrame::DownloadFile(const wxString& image_path) {
  MainApp& app = wxGetApp();
  TerminalPort& port = app.Port();
  const wxFileName image(image_path);
  // The download opens the port itself, at its protocol's rate.
  bool was_open = port.IsOpen();
  // The other family's image still goes down: what it shares with this family runs.
  const std::string warning = family_warning_for_file(std::string(image_path.mb_str(*wxConvFileName)), app.Board());
  if (!warning.empty()) WriteMessage("warning: " + wxString::FromUTF8(warning) + "\n", Kind::Error);
  if (was_open) port.Suspend();
  DownloadResult result;
  auto start = std::chrono::steady_clock::now();
  {
    wxBusyCursor busy;
    SetStatusText(wxString::Format("Downloading %s", image.GetFullName()), 0);
    GetStatusBar()->Update();
    result = download_image(std::string(port.DevicePath().mb_str(*wxConvFileName)), app.Board(),
                            std::string(image_path.mb_str(*wxConvFileName)),
                            [this](int sent, int total) { ShowProgress(sent, total); });
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (result.ok()) {
    const wxString target = port.IsVirtualBoard() ? wxString("the virtual board") : port.Name();
    const wxString line =
        wxString::Format("downloaded %s (%llu bytes) to %s in %.1f s", image.GetFullName(),
                         image.GetSize().GetValue(), target, took.count());
    WriteMessage(line + "\n", Kind::Report);
    SetStatusText(line, 0);
  } else {
    // The box has room for no more than the fact; the terminal keeps the why.
    if (result.avr_step_failed()) WriteMessage(" -- failed\n", Kind::Error);
    WriteMessage("Download failed: " + wxString::FromUTF8(download_failure_text(result)) + "\n",
                 Kind::Error);
    SetStatusText("Download failed", 0);
    ShowWarning("Download failed");
  }
  if (was_open) port.Resume();
}
