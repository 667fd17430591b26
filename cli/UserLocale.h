#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "DateTimeText.h"

namespace sondrix::cli {

// The user's regional settings as the engine takes them: it reads no locale of its own.
struct TUserLocale {
  std::string DecimalSeparator = ".";
  TDateTimeFormats Formats;
};

// Adopts the environment's locale for the C library (LC_ALL, LC_NUMERIC, LC_TIME, LANG) and
// reads the decimal separator and the date and time formats from it. Settings that cannot be
// read keep the defaults of TUserLocale. Call once, at start.
TUserLocale ReadUserLocale();

// Translates a strftime format (%d.%m.%Y, %H:%M:%S, %r, ...) into the engine's date/time
// pattern. %r stands for amPmFormat, itself a strftime format. Empty when the format uses a
// conversion the pattern language cannot express (names of months or days, for instance).
std::optional<std::string> DateTimePatternFromStrftime(std::string_view format,
                                                       std::string_view amPmFormat = {});

}  // namespace sondrix::cli
