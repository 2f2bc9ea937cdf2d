// The file names of the maps beside an image, as the board's side reads them
// back: every escape the compiler writes, and the ones it never writes refused.
#include <gtest/gtest.h>

#include <string>

#include "line_map.h"

namespace {

TEST(MapNames, EscapesComeBackAsTheirBytesAndUnknownOnesAreRefused) {
  const struct {
    const char* stored;
    bool read;
    std::string name;
  } cases[] = {
      {"plain.bas", true, "plain.bas"},
      {"folder\\\\prog.bas", true, "folder\\prog.bas"},
      {"two\\nlines.bas", true, "two\nlines.bas"},
      {"tab\\x09del\\x7f.bas", true, "tab\tdel\x7f.bas"},
      {"caf\xc3\xa9.bas", true, "caf\xc3\xa9.bas"},
      {"\\x00", true, std::string(1, '\0')},
      {"bad\\q.bas", false, ""},
      {"ends\\", false, ""},
      {"short\\x4", false, ""},
      {"nohex\\xzz", false, ""},
  };
  for (const auto& c : cases) {
    std::string name = "left over";
    EXPECT_EQ(unescape_map_name(c.stored, name), c.read) << c.stored;
    if (c.read) {
      EXPECT_EQ(name, c.name) << c.stored;
    }
  }
}

}  // namespace
