// A window on the program's state for the tests that drive it under an X
// server: with ZORVBASICW_STATE_FILE set, each SIGUSR1 makes the program write
// into that file what the user can see (marked Port and Board items, status
// text, boxes shown, terminal text and its colours). Without the variable
// nothing of this is active.
#pragma once

#include <wx/string.h>

void state_report_install();
// Remembers a message box, for the next report.
void state_report_note_box(const wxString& caption, const wxString& text);
