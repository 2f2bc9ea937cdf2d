// Download progress on standard error, for a user watching a terminal: one
// line, rewritten in place, counting the pages or blocks the board has taken.
// Logs and pipes get none of it, so the program's own output stays as it is.
#pragma once

// Starts the clock and, when standard error is a terminal, has the download
// report to it; unit names what is counted ("pages", "blocks").
void progress_begin(const char* unit);
// Ends the progress line, if one was shown, and stops the reports.
void progress_end();
