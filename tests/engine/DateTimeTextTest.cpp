/*
 * Checks three text helpers against fixed expected strings: dates rendered from a pattern, log
 * timestamps, and error texts that may gain a closing period. Tables drive the larger sets, and
 * each failed row is reported without stopping the rest.
 */
#include <gtest/gtest.h>

#include "DateTimeText.h"
#include "ErrorReportText.h"

namespace sondrix {
namespace {

TEST(FormatDateTime, RendersThePatternTokens) {
  // Month, day, hour, minute and second are all single digits, so padded and unpadded tokens give
  // different text: d gives 1, dd gives 01.
  const TLocalDateTime when{2004, 3, 1, 9, 5, 7};
  const struct {
    const char* Pattern;
    const char* Text;
  } cases[] = {
      {"dd.MM.yyyy", "01.03.2004"}, {"d/M/yy", "1/3/04"},
      {"M/d/yy", "3/1/04"},         {"H:mm:ss", "9:05:07"},
      {"HH:mm:ss", "09:05:07"},     {"h:mm:ss AP", "9:05:07 AM"},
      {"yyyy-MM-dd", "2004-03-01"}, {"dddd, MMMM d, yyyy", "Monday, March 1, 2004"},
      {"ddd MMM", "Mon Mar"},       {"'Date:' d 'o''clock'", "Date: 1 o'clock"},
      {"H:mm:ss t", "9:05:07 "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateTime(c.Pattern, when), c.Text) << c.Pattern;
  // Hour 0 reads as 12 on the 12-hour clock, and the marker follows the letter case of the
  // pattern.
  EXPECT_EQ(FormatDateTime("h:mm ap", TLocalDateTime{2004, 3, 1, 0, 30, 0}), "12:30 am");
  EXPECT_EQ(FormatDateTime("h:mm AP", TLocalDateTime{2004, 3, 1, 13, 30, 0}), "1:30 PM");
}

TEST(LogDateTimeText, LeavesTheTimeOutAtExactlyMidnight) {
  const TDateTimeFormats formats{"dd.MM.yyyy", "H:mm:ss"};
  EXPECT_EQ(LogDateTimeText({2004, 5, 12, 14, 3, 27}, formats), "12.05.2004 14:03:27");
  EXPECT_EQ(LogDateTimeText({2004, 5, 12, 9, 5, 0}, formats), "12.05.2004 9:05:00");
  // Only hour, minute and second all at zero drop the time; one second later it returns as
  // 0:00:01.
  EXPECT_EQ(LogDateTimeText({2004, 5, 12, 0, 0, 0}, formats), "12.05.2004");
  EXPECT_EQ(LogDateTimeText({2004, 5, 12, 0, 0, 1}, formats), "12.05.2004 0:00:01");
}

// The last character decides: blank (32), dash (45), line feed (10) and the period itself (46) add
// nothing, while slash (47), letters and digits do. The Cyrillic ending must also count as above
// 46, not as a negative char.
TEST(ErrorReportText, AddsOnePeriodAboveTheCodeOfPeriod) {
  const struct {
    const char* Failure;
    const char* Report;
  } cases[] = {
      {"File not found", "File not found."},
      {"I/O error 32", "I/O error 32."},
      {"", ""},
      {"Ends with period.", "Ends with period."},
      {"Ends with blank ", "Ends with blank "},
      {"Ends with dash -", "Ends with dash -"},
      {"Ends with slash/", "Ends with slash/."},
      {"Ends with line break\r\n", "Ends with line break\r\n"},
      {"Кириллица", "Кириллица."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorReportText(c.Failure), c.Report) << c.Failure;
}

}  // namespace
}  // namespace sondrix
