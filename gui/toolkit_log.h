// What the GTK toolkit says on standard error about the window's layout.
#pragma once

// Passes over GTK's complaints that a widget was allocated less than its
// least size. wxWidgets shows a frame the first time under a window manager
// in two steps (realized at 2 by 1 pixels, shown once the manager told the
// size of its decorations), and GTK's size allocation complains about every
// toolbar and text window inside at that moment, although the frame gets its
// real size right after. Every other message of the toolkit is printed as
// before.
void pass_over_first_show_layout_complaints();
