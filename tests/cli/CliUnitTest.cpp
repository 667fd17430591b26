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

// The C locale's formats are those every Linux has, so the host's text can be checked exactly.
TEST(MomentText, FollowsTheLocaleFormatsAndMarksMidnight) {
  std::tm when{};
  when.tm_year = 2004 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 12;
  when.tm_hour = 22;
  when.tm_min = 3;
  when.tm_sec = 27;
  const TMomentText evening = MomentTextOf(when);
  EXPECT_EQ(evening.ShortDate, "05/12/04");
  EXPECT_EQ(evening.LongTime, "22:03:27");
  EXPECT_FALSE(evening.AtMidnight);

  when.tm_hour = 0;
  when.tm_min = 0;
  for (const int second : {0, 1}) {
    when.tm_sec = second;
    EXPECT_EQ(MomentTextOf(when).AtMidnight, second == 0) << second;
  }
}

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
