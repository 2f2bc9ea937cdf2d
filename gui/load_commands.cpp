// The Load and Reload commands: pick a file, compile it when it is a source
// file, and download the image with the terminal's port closed around it.
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <string>

#include "compiler/compiler.h"
#include "message/message.h"
#include "link/download.h"
#include "main_app.h"
#include "main_frame.h"

void MainFrame::OnLoad(wxCommandEvent&) {
  if (!wxGetApp().PortOpen()) {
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
  if (!app.PortOpen()) {
    ShowWarning("Serial port not open");
    return;
  }
  std::string file(path.fn_str());
  if (has_bas_extension(file)) {
    std::string image = output_name_for(file);
    app.SetLastFile(path);
    bool compiled;
    {
      wxBusyCursor busy;
      compiled = compile_file(file.c_str(), image.c_str(), 0) == 1;
    }
    // A failed compilation has written its report to the terminal; no box.
    if (compiled) DownloadFile(wxString(image.c_str(), wxConvFile));
  } else if (has_bai_extension(file)) {
    DownloadFile(path);
  } else {
    ShowWarning("Unknown file type: %s", path);
  }
}

void MainFrame::DownloadFile(const wxString& image_path) {
  MainApp& app = wxGetApp();
  // The download opens the port itself, at its protocol's rate.
  bool was_open = app.PortOpen();
  if (was_open) app.ClosePort();
  DownloadResult result;
  {
    wxBusyCursor busy;
    result = download_image(std::string(app.PortName().fn_str()), app.Board(),
                            std::string(image_path.fn_str()));
  }
  if (!result.ok()) {
    // The box has room for no more than the fact; the terminal keeps the why.
    if (result.avr_step_failed()) message_printf(" -- failed\n");
    message_printf("Download failed: %s\n", download_failure_text(result).c_str());
    ShowWarning("Download failed");
  }
  if (was_open) app.OpenPort(app.PortName(), true);
}
