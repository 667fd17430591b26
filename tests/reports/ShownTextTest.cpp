#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ErrorReportText.h"
#include "ShownText.h"

namespace sondrix {
namespace {

using namespace std::string_view_literals;

struct TShownCase {
  std::string_view Text;
  std::string_view Shown;
};

TEST(ShownText, ControlsAndInvalidBytesAreEscapedValidUtf8Stays) {
  const TShownCase cases[] = {
      {"st.dat", "st.dat"},
      {"", ""},
      // A name that would forge a success line of its own.
      {"a\nx: Conversion successfully completed", "a\\nx: Conversion successfully completed"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"cut\0here"sv, "cut\\x00here"},
      {"\x1b[2Jdel\x7f", "\\x1b[2Jdel\\x7f"},
      // Latin-1 bytes, a lead without its continuation, a stray continuation.
      {"st\xff.dat", "st\\xff.dat"},
      {"K\xf6ln", "K\\xf6ln"},
      {"\xc3", "\\xc3"},
      {"\x80x", "\\x80x"},
      // Overlong forms, a surrogate, past U+10FFFF: no characters, every byte escaped.
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      // Characters of every length stay, up to the largest.
      {"K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x8c\x8a \xf4\x8f\xbf\xbf",
       "K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x8c\x8a \xf4\x8f\xbf\xbf"},
      // C1 controls (NEL) are controls too; U+00A0 is not.
      {"a\xc2\x85z\xc2\xa0", "a\\xc2\\x85z\xc2\xa0"},
      // A backslash stays: shown text shown again reads the same.
      {"C:\\data\\n", "C:\\data\\n"},
  };
  for (const TShownCase& row : cases) {
    const std::string shown = ShownText(row.Text);
    EXPECT_EQ(shown, row.Shown) << row.Shown;
    EXPECT_EQ(ShownText(shown), shown) << row.Shown;
    EXPECT_EQ(shown.find_first_of("\n\r"sv), std::string::npos) << row.Shown;
  }
}

TEST(FailureText, AnyBadAllocIsOutOfMemoryOthersKeepTheirText) {
  EXPECT_EQ(FailureText(std::bad_alloc()), "Out of memory");
  EXPECT_EQ(FailureText(std::bad_array_new_length()), "Out of memory");
  EXPECT_EQ(FailureText(std::runtime_error("Disk on fire")), "Disk on fire");
  EXPECT_EQ(ErrorReportText(FailureText(std::bad_alloc())), "Out of memory.");
}

}  // namespace
}  // namespace sondrix
