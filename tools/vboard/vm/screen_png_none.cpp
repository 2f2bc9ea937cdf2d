// A build without libpng (the Windows build: Debian has none for mingw)
// runs programs all the same, but cannot write the display as a PNG.
#include "screen.h"

bool Screen::write_png(const std::string& path, std::string& error) const {
  error = "cannot write " + path + ": this build writes no PNG pictures";
  return false;
}
