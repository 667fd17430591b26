#include <gtest/gtest.h>

#include "DateTimeText.h"
#include "ErrorReportText.h"

namespace sondrix {
namespace {

TEST(LogDateTimeText, LeavesTheTimeOutAtExactlyMidnight) {
  EXPECT_EQ(LogDateTimeText({"12.05.2004", "14:03:27", false}), "12.05.2004 14:03:27");
  EXPECT_EQ(LogDateTimeText({"12.05.2004", "0:00:01", false}), "12.05.2004 0:00:01");
  EXPECT_EQ(LogDateTimeText({"12.05.2004", "0:00:00", true}), "12.05.2004");
}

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
