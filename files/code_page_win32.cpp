// Whether the manifest's UTF-8 code page took effect for this process.
#include <windows.h>

#include "code_page.h"

std::string file_name_code_page_problem() {
  const UINT code_page = GetACP();
  if (code_page == CP_UTF8) return "";
  return "warning: Windows gives this program file names in code page " + std::to_string(code_page) +
         ", not UTF-8 (that needs Windows 10 version 1903 or later): a file or folder named with "
         "letters outside that code page will not be found";
}
