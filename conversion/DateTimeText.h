#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sondrix {

struct TLocalDateTime {
  int Year = 2000;
  int Month = 1;  // 1-12
  int Day = 1;    // 1-31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// The user's formats as patterns: d dd M MM yy yyyy h hh H HH m mm s ss z zzz AP ap A a, with
// 'quoted' text, the pattern language of the desktop's locale settings.
struct TDateTimeFormats {
  std::string ShortDate = "dd.MM.yyyy";
  std::string LongTime = "H:mm:ss";
};

using TClock = std::function<TLocalDateTime()>;

// The local time of this machine, through the C library.
TLocalDateTime SystemLocalTime();

std::string FormatDateTime(std::string_view pattern, const TLocalDateTime& when);

// The short date, then a blank and the long time, except at exactly 00:00:00 when the date
// stands alone. Starts every log line.
std::string LogDateTimeText(const TLocalDateTime& when, const TDateTimeFormats& formats);

}  // namespace sondrix
