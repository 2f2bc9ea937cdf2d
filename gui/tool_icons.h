// The two toolbar pictures, 26 x 25 pixels each, as XPM data.
#pragma once

extern const char* const load_icon_xpm[];
extern const char* const reload_icon_xpm[];
