// Message bytes to characters for the terminal window.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

// Turns a stream of message bytes into characters. The bytes are UTF-8 (paths
// in messages); a piece may end inside a character, which then waits for the
// next piece. A byte that cannot be UTF-8 stands for its Latin-1 character, so
// nothing is ever dropped.
class Utf8Stream {
 public:
  // The characters completed by these bytes.
  wxString Feed(const char* bytes, size_t length);

 private:
  std::string m_partial;
};
