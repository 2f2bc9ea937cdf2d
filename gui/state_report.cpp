/*
 * Writes a text snapshot of the main window to a file each time SIGUSR1 arrives. Installing it
 * stores the path, turns on the noting of message boxes and registers the handler, which has the
 * menus, port, status bar and terminal described and then replaces the file. Boxes are gone by the
 * time a report is asked for, so their texts gather in a shared string that the description
 * includes.
 */
#include "state_report.h"

#include <csignal>
#include <cstdio>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "atomic_file.h"
#include "main_app.h"
#include "main_frame.h"
#include "terminal_text.h"

namespace {

bool report_enabled = false;
std::string report_path;
// Whole "box:" lines, each with its newline. It is not emptied after a report, so every report
// repeats the boxes noted so far.
wxString boxes_shown;

// The report is asked for by a signal, which only POSIX has.
#ifdef __UNIX__
// The marked items' labels, submenus' included, "|" between them (one where
// the menu is kept right).
wxString marked(wxMenu* menu) {
  wxString labels;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    // A submenu yields the marked labels inside it, not its own; one with nothing marked yields an
    // empty string and so adds no stray "|".
    wxString label = item->IsSubMenu() ? marked(item->GetSubMenu())
                     : item->IsCheckable() && item->IsChecked() ? item->GetItemLabelText()
                                                                 : wxString();
    if (!label.empty()) labels += (labels.empty() ? "" : "|") + label;
  }
  return labels;
}

// The labels of the items of the submenu under the item with this label.
wxString submenu_labels(wxMenu* menu, const wxString& label) {
  // Only the first matching submenu is read. Each label is followed by "|", the last one too;
  // without a match the result is empty.
  for (wxMenuItem* item : menu->GetMenuItems())
    if (item->IsSubMenu() && item->GetItemLabelText() == label) {
      wxString labels;
      for (wxMenuItem* inner : item->GetSubMenu()->GetMenuItems()) labels += inner->GetItemLabelText() + "|";
      return labels;
    }
  return wxString();
}

// Lists the items whose enabled state equals the argument, each followed by "|". Separators are
// skipped, and a submenu counts as one item under its own label.
wxString item_labels(wxMenu* menu, bool enabled) {
  wxString labels;
  for (wxMenuItem* item : menu->GetMenuItems())
    if (!item->IsSeparator() && item->IsEnabled() == enabled)
      labels += item->GetItemLabelText() + "|";
  return labels;
}

// One letter a character: k black (board), b blue (typed), g green (reports),
// r red (errors), ? other.
wxString colours_of(wxTextCtrl* text) {
  wxString colours;
  const long end = text->GetLastPosition();
  for (long position = 0; position < end; ++position) {
    wxTextAttr attr;
    wxColour colour;
    if (text->GetStyle(position, attr) && attr.HasTextColour()) colour = attr.GetTextColour();
    colours += colour == TerminalText::OUTPUT_COLOUR   ? 'k'
               : colour == TerminalText::INPUT_COLOUR  ? 'b'
               : colour == TerminalText::REPORT_COLOUR ? 'g'
               : colour == TerminalText::ERROR_COLOUR  ? 'r'
                                                       : '?';
  }
  return colours;
}

// Finds the menus by their titles and the terminal control by its window name "text", so renaming
// any of these means changing it here too. The terminal's text comes last because it may span many
// lines, while the fields before it are read line by line.
wxString describe(MainFrame* frame) {
  wxMenuBar* bar = frame->GetMenuBar();
  wxMenu* file = bar->GetMenu(bar->FindMenu("File"));
  wxMenu* port = bar->GetMenu(bar->FindMenu("Port"));
  wxMenu* board = bar->GetMenu(bar->FindMenu("Board"));
  auto* terminal = wxDynamicCast(frame->FindWindowByName("text", frame), wxTextCtrl);
  wxString menus;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) menus += bar->GetMenuLabel(i) + "|";
  wxString report;
  report << "menus: " << menus << "\n"
         << "file-items: " << item_labels(file, true) << "\n"
         << "port-item: " << marked(port) << "\n"
         << "port-items: " << item_labels(port, true) << "\n"
         << "com-items: " << submenu_labels(port, "COM ports") << "\n"
         << "board-item: " << marked(board) << "\n"
         << "board-disabled: " << item_labels(board, false) << "\n"
         << "port-open: " << (wxGetApp().Port().IsOpen() ? "yes" : "no") << "\n"
         << "port-device: " << wxGetApp().Port().DevicePath() << "\n"
         << "status: " << frame->StatusMessage() << "\n"
         << "status-shown: " << frame->GetStatusBar()->GetStatusText(0) << "\n"
         << "port-status: " << frame->GetStatusBar()->GetStatusText(1) << "\n"
         << "status-tooltip: " << frame->GetStatusBar()->GetToolTipText() << "\n"
         << boxes_shown
         << "colours: " << colours_of(terminal) << "\n"
         << "text:\n"
         << terminal->GetValue();
  return report;
}

void write_report(int) {
  MainFrame* frame = wxGetApp().Frame();
  // A signal may come before the frame exists or after it is gone; then no file is written.
  if (!frame) return;
  // The text lives as long as its UTF-8 bytes are read.
  const wxString report = describe(frame);
  const wxScopedCharBuffer text = report.utf8_str();
  // Written whole, so a reader never sees half a report.
  write_all_or_none({{report_path, std::string(text.data(), text.length())}});
}
#endif

}  // namespace

void state_report_install(const std::string& path) {
#ifdef __UNIX__
  report_path = path;
  report_enabled = true;
  // wxWidgets runs this handler from its event loop rather than at the moment of the signal, so it
  // may use windows and allocate memory.
  wxGetApp().SetSignalHandler(SIGUSR1, write_report);
#endif
}

void state_report_note_box(const wxString& caption, const wxString& text) {
  if (!report_enabled) return;
  wxString one_line = text;
  // Line breaks become a backslash and an "n", which keeps each box on one line of the report: a
  // text of two lines "a" and "b" is noted as a\nb.
  one_line.Replace("\n", "\\n");
  boxes_shown << "box: " << caption << ": " << one_line << "\n";
}
