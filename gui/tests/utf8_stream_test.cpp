/*
 * Feeds byte pieces to a Utf8Stream and checks the characters that come out, for whole, split and
 * malformed UTF-8. The table cases join what all pieces give, so they show what comes out but not
 * when; the last test checks the result of each call by itself.
 */
#include "utf8_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<std::string> pieces;  // fed one after another
  std::wstring shown;               // every character the pieces complete
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Utf8StreamTest : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8StreamTest, GivesEveryCharacterOnceItIsComplete) {
  Utf8Stream stream;
  wxString shown;
  for (const std::string& piece : GetParam().pieces)
    shown += stream.Feed(piece.data(), piece.size());
  EXPECT_EQ(shown.ToStdWstring(), GetParam().shown);
}

// Bytes that form no valid sequence are expected as the Latin-1 characters of the same values: ED
// A0 80 would encode the surrogate D800, which UTF-8 excludes, so three characters are expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8StreamTest,
    ::testing::Values(
        Case{"ascii", {"error: x\n"}, L"error: x\n"},
        Case{"two_byte_path", {"'caf\xc3\xa9'"}, L"'caf\u00e9'"},
        Case{"split_inside_a_character", {"\xe2", "\x90", "\x80!"}, L"\u2400!"},
        Case{"four_bytes_one_at_a_time", {"\xf0", "\x9f", "\x98", "\x80"}, L"\U0001F600"},
        Case{"latin1_byte_is_kept", {"caf\xe9 ok"}, L"caf\u00e9 ok"},
        Case{"broken_sequence_keeps_both_bytes", {"\xc3(x"}, L"\u00c3(x"},
        Case{"stray_continuation_byte", {"\x80z"}, L"\u0080z"},
        Case{"surrogate_is_not_utf8", {"\xed\xa0\x80"}, L"\u00ed\u00a0\u0080"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Utf8Stream, HoldsAnUnfinishedCharacterUntilItsLastByte) {
  Utf8Stream stream;
  EXPECT_EQ(stream.Feed("a\xc3", 2).ToStdWstring(), L"a");
  EXPECT_EQ(stream.Feed("\xa9", 1).ToStdWstring(), L"\u00e9");
}

}  // namespace
