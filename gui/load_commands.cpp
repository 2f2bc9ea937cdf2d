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

void show_progress(int sent, int total) {
  if (MainFrame* frame = wxGetApp().Frame()) frame->ShowProgress(sent, total);
}

}  // namespace

void MainFrame::OnLoad(wxCommandEvent&) {
  if (!wxGetApp().Port().IsOpen()) {
    ShowWarning("Serial port not open");
    return;
  }
  // Both letter cases, since the file chooser's patterns heed case.
  wxFileDialog dialog(this, "Select a file to load", wxEmptyString, wxEmptyString,
                      "Basic source files (*.bas)|*.bas;*.BAS|"
                      "Basic compiled image files (*.bai)|*.bai;*.BAI",
                      wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() == wxID_OK) LoadFile(dialog.GetPath());
}

void MainFrame::OnReload(wxCommandEvent&) {
  if (wxGetApp().LastFile().empty()) {
    ShowWarning("No last file to reload");
    return;
  }
  LoadFile(wxString(wxGetApp().LastFile()));
}

void MainFrame::LoadFile(const wxString& path) {
  MainApp& app = wxGetApp();
  if (!app.Port().IsOpen()) {
    ShowWarning("Serial port not open");
    return;
  }
  std::string file(path.mb_str(*wxConvFileName));
  if (has_bas_extension(file)) {
    std::string image = output_name_for(file);
    app.SetLastFile(path);
    bool compiled;
    {
      wxBusyCursor busy;
      SetStatusText(wxString::Format("Compiling %s", wxFileName(path).GetFullName()), 0);
      compiled = compile_file(file.c_str(), image.c_str(), 0) == 1;
    }
    // A failed compilation has written its report to the terminal; no box.
    if (compiled)
      DownloadFile(wxString(image.c_str(), wxConvFile));
    else
      SetStatusText("Compilation failed", 0);
  } else if (has_bai_extension(file)) {
    DownloadFile(path);
  } else {
    ShowWarning("Unknown file type: %s", path);
  }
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
    download_set_progress(show_progress);
    result = download_image(std::string(port.DevicePath().mb_str(*wxConvFileName)), app.Board(),
                            std::string(image_path.mb_str(*wxConvFileName)));
    download_set_progress(nullptr);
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
