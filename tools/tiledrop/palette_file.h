// Where the palette picture is looked for. A bare name (no folder part) is
// looked up in the installed kit's data folder (share/zorvbasic beside the
// program's folder), beside the program (the build tree), in the working
// directory, then in the data folder the kit was configured for; a name with
// a folder part is taken as it is.
#pragma once

#include <string>
#include <vector>

extern const char* const DEFAULT_PALETTE_NAME;

// The places for `name`, in the order to try them.
std::vector<std::string> palette_places(const std::string& name);
