#include <gtest/gtest.h>

#include <string>

#include "numbers/FieldSpec.h"

namespace sondrix {
namespace {

constexpr std::string_view Blanks511[] = {"   ", "    ", "     "};
constexpr std::string_view Blanks31[] = {"     "};

struct TColumnCase {
  std::string_view Line;
  std::int64_t Start;
  std::int64_t Length;
  std::string_view Expected;
};

TEST(ColumnText, ClampsToTheLine) {
  const TColumnCase cases[] = {
      {"0123456789", 9, 4, "89"},   {"0123456789", 11, 2, ""},   {"0123456789", 10, 1, "9"},
      {"0123456789", 1, 3, "012"},  {"0123456789", 0, 3, "012"}, {"0123456789", -5, 2, "01"},
      {"0123456789", 3, 0, ""},     {"0123456789", 3, -1, ""},   {"", 1, 5, ""},
      {"0123456789", 10, 100, "9"},
  };
  for (const TColumnCase& c : cases) {
    EXPECT_EQ(ColumnText(c.Line, c.Start, c.Length), c.Expected)
        << "start " << c.Start << " length " << c.Length;
  }
}

struct TDecodeCase {
  std::string Line;
  TFieldSpec Spec;
  bool Layout31;
  bool Blank;
  std::string Text;
};

TEST(DecodeField, InsertsThePointAndFindsBlanks) {
  const TDecodeCase cases[] = {
      // Fields cut at full width.
      {"1523", {1, 4, 2}, false, false, "15.23"},
      {"  10", {1, 4, 0}, false, false, "  10"},
      {" 12", {1, 3, 2}, false, false, " .12"},
      {"-05", {1, 3, 2}, false, false, "-.05"},
      {"   ", {1, 3, 2}, false, true, ""},
      {"    ", {1, 4, 0}, false, true, ""},
      {"  125", {1, 5, 1}, true, false, "  12.5"},
      {"     ", {1, 5, 3}, true, true, ""},
      // Three or four blanks are blank only in layout 511.
      {"   ", {1, 3, 0}, true, false, "   "},
      {"  a b", {1, 5, 3}, false, false, "  .a b"},
      // The line ends inside or before the field: nothing is appended to it.
      {"123456789012    ", {13, 5, 3}, true, false, "  .  "},
      {"123456789012", {13, 5, 3}, true, false, "."},
      {"123456789012", {13, 5, 0}, true, false, ""},
      {"12345678901234", {13, 5, 3}, true, false, "34."},
      {"123456789012345", {13, 5, 3}, true, false, "34.5"},
      // A tab is copied like any other byte.
      {"1\t23", {1, 4, 2}, false, false, "1\t.23"},
  };
  for (const TDecodeCase& c : cases) {
    const TDecodedField field =
        DecodeField(c.Line, c.Spec, c.Layout31 ? TBlankPatterns(Blanks31) : Blanks511);
    EXPECT_EQ(field.IsBlank, c.Blank) << "'" << c.Line << "'";
    EXPECT_EQ(field.Text, c.Text) << "'" << c.Line << "'";
  }
}

}  // namespace
}  // namespace sondrix
