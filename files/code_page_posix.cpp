// POSIX file names are bytes: a UTF-8 name reaches the system as it is.
#include "code_page.h"

std::string file_name_code_page_problem() { return ""; }
