// Reading a regular file whole, in as few reads as its size allows.
#pragma once

#include <string>

#include "status.h"

// The bytes of the regular file at path. A failure gives the system's reason
// ("not a regular file" for a folder or a device); read_failed, when given,
// tells a file that failed part way (its bytes are lost) from one that could
// not be opened.
Status read_whole_file(const std::string& path, std::string& bytes, bool* read_failed = nullptr);
