// A window on the program's state for the tests that drive it under an X
// server: started with `zorvbasicw --state-report FILE`, each SIGUSR1 makes
// the program write into FILE, whole, what the user can see (marked Port and
// Board items, status text, boxes shown, terminal text and its colours).
// Without the option nothing of this is active.
#pragma once

#include <string>
#include <wx/string.h>

constexpr const char* STATE_REPORT_OPTION = "--state-report";

void state_report_install(const std::string& path);
// Remembers a message box, for the next report.
void state_report_note_box(const wxString& caption, const wxString& text);
