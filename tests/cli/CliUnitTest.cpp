// The cli's own pieces that the end-to-end tests cannot reach with every input.
#include <gtest/gtest.h>

#include <time.h>

#include <optional>
#include <string>

#include "CommandLine.h"
#include "DateTimeText.h"
#include "UserLocale.h"

namespace sondrix::cli {
namespace {

struct TPatternCase {
  const char* Format;
  const char* AmPmFormat;
  std::optional<std::string> Pattern;
};

void PrintTo(const TPatternCase& row, std::ostream* out) {
  *out << '"' << row.Format << "\" with am/pm \"" << row.AmPmFormat << '"';
}

class StrftimeTranslation : public ::testing::TestWithParam<TPatternCase> {};

// The engine's pattern gives the text that strftime gives in the C locale, quoted letters and
// all. 22:03:27 on 12 May 2004: two-digit day and 12-hour clock, one-digit month.
TEST_P(StrftimeTranslation, GivesTheEnginePatternOfTheSameText) {
  const TPatternCase& row = GetParam();
  const std::optional<std::string> pattern =
      DateTimePatternFromStrftime(row.Format, row.AmPmFormat);
  ASSERT_EQ(pattern, row.Pattern);
  if (!pattern) return;

  std::tm when{};
  when.tm_year = 2004 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 12;
  when.tm_hour = 22;
  when.tm_min = 3;
  when.tm_sec = 27;
  when.tm_wday = 3;
  char expected[128];
  const std::size_t size = strftime(expected, sizeof expected, row.Format, &when);
  EXPECT_EQ(FormatDateTime(*pattern, TLocalDateTime{2004, 5, 12, 22, 3, 27}),
            std::string(expected, size));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrftimeTranslation,
    ::testing::Values(
        TPatternCase{"%d.%m.%Y", "", "dd.MM.yyyy"}, TPatternCase{"%m/%d/%y", "", "MM/dd/yy"},
        TPatternCase{"%H:%M:%S", "", "HH:mm:ss"}, TPatternCase{"%T", "", "HH:mm:ss"},
        TPatternCase{"%D", "", "MM/dd/yy"}, TPatternCase{"%F", "", "yyyy-MM-dd"},
        TPatternCase{"%R", "", "HH:mm"}, TPatternCase{"%r", "%I:%M:%S %p", "hh:mm:ss AP"},
        TPatternCase{"%r", "", "hh:mm:ss AP"},    // no am/pm format: the POSIX one
        TPatternCase{"%r", "%r", "hh:mm:ss AP"},  // never loops
        TPatternCase{"%l:%M %P", "", "h:mm ap"}, TPatternCase{"%k.%M", "", "H.mm"},
        TPatternCase{"%-d.%-m.%Y", "", "d.M.yyyy"}, TPatternCase{"%e/%m", "", "d/MM"},
        TPatternCase{"%Od.%Om.%Ey", "", "dd.MM.yy"},
        TPatternCase{"%Y年%m月%d日", "", "yyyy年MM月dd日"},
        TPatternCase{"%d de %m", "", "dd' de 'MM"}, TPatternCase{"%H h %M", "", "HH' h 'mm"},
        TPatternCase{"o'clock %H", "", "'o''clock 'HH"}, TPatternCase{"%H%%", "", "HH%"},
        TPatternCase{"%b %d", "", std::nullopt}, TPatternCase{"%A", "", std::nullopt},
        TPatternCase{"%Z", "", std::nullopt}, TPatternCase{"%5d", "", std::nullopt},
        TPatternCase{"%d%", "", std::nullopt}));

TEST(TargetPathInFolder, NamesTheTargetAfterTheSource) {
  struct TCase {
    const char* Folder;
    const char* Source;
    const char* Target;
  };
  for (const TCase& row : {
           TCase{"out", "data/st.dat", "out/st.txt"},
           TCase{"out/", "st.dat", "out/st.txt"},
           TCase{"/", "st.dat", "/st.txt"},
           TCase{"out", "noext", "out/noext.txt"},
           TCase{"out", "a.b.dat", "out/a.b.txt"},
           TCase{"out", "st.", "out/st.txt"},
           TCase{"out", ".hidden", "out/.hidden.txt"},
           TCase{"out", "d.ir/st", "out/st.txt"},
           TCase{"out", "st.txt", "out/st.txt"},
           TCase{"out", "", ""},
           TCase{"out", "data/", ""},
           TCase{"out", ".", ""},
           TCase{"out", "data/..", ""},
       }) {
    EXPECT_EQ(TargetPathInFolder(row.Folder, row.Source), row.Target)
        << row.Folder << " " << row.Source;
  }
}

}  // namespace
}  // namespace sondrix::cli
