// File names are UTF-8 in every program of the kit. On Windows the narrow
// file calls take them in the process's ANSI code page, which the programs'
// manifests ask to be UTF-8; older Windows ignore that request.
#pragma once

#include <string>

// "" when file names reach the narrow file calls as UTF-8; otherwise a
// warning for the user saying what will fail.
std::string file_name_code_page_problem();
