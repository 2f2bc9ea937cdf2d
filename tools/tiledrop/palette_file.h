// Where the palette picture is found. A bare name (no directory part) is looked
// up beside the program, then in the working directory, then in the kit's
// installed data directory; a name with a directory part is taken as it is.
#pragma once

#include <string>

extern const char* const DEFAULT_PALETTE_NAME;

// The first existing file for `name` in that order, or `name` itself when none exists.
std::string find_palette_file(const std::string& name);
