/*
 * Turns a date and time into text by walking a pattern from left to right: letters the pattern
 * language knows become fields, quoted text is copied, and other characters stand for themselves.
 * The log text comes from two such passes, the date and then the time. Nothing is kept between
 * calls, and month and day names are English whatever the locale.
 */
#include "DateTimeText.h"

#include <time.h>

#include <array>
#include <cstdio>

namespace sondrix {

namespace {

constexpr std::array<const char*, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

// Fills with zeros up to `width` but never cuts: 7 at width 2 gives "07", 12 at width 1 gives
// "12".
std::string Padded(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// For 17 May 1987 the sum is 1987 + 496 - 19 + 4 + 0 + 17 = 2485, which 7 divides evenly: a
// Sunday.
int DayOfWeek(const TLocalDateTime& when) {
  // Sakamoto's method; 0 is Sunday.
  static constexpr int Offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int month = when.Month >= 1 && when.Month <= 12 ? when.Month : 1;
  // January and February count with the year before, so a leap day comes last in its counted year.
  const int year = month < 3 ? when.Year - 1 : when.Year;
  return ((year + year / 4 - year / 100 + year / 400 + Offsets[month - 1] + when.Day) % 7 + 7) % 7;
}

std::size_t RunLength(std::string_view pattern, std::size_t at) {
  std::size_t end = at;
  while (end < pattern.size() && pattern[end] == pattern[at])
    ++end;
  return end - at;
}

// Scans the whole pattern up front, because an 'h' may stand before the marker that makes it a
// 12-hour field. A doubled quote flips the state twice and so changes nothing.
bool HasAmPm(std::string_view pattern) {
  bool quoted = false;
  for (const char c : pattern) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == 'a' || c == 'A')) return true;
  }
  return false;
}

}  // namespace

TLocalDateTime SystemLocalTime() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return TLocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string FormatDateTime(std::string_view pattern, const TLocalDateTime& when) {
  const bool twelveHour = HasAmPm(pattern);
  // A month out of range takes January's name, which keeps the table index valid; M and MM still
  // print the number as given.
  const int monthIndex = (when.Month >= 1 && when.Month <= 12) ? when.Month - 1 : 0;
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == '\'') {
      // Quoted text; '' stands for one quote, inside or outside quotes.
      if (at + 1 < pattern.size() && pattern[at + 1] == '\'') {
        text += '\'';
        at += 2;
        continue;
      }
      ++at;
      while (at < pattern.size()) {
        if (pattern[at] == '\'') {
          if (at + 1 < pattern.size() && pattern[at + 1] == '\'') {
            text += '\'';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        text += pattern[at++];
      }
      continue;
    }
    // A field takes at most `used` characters of the run, and the next pass reads the rest as a
    // new field: "ddddd" gives the weekday's name, then the day number.
    const std::size_t run = RunLength(pattern, at);
    std::size_t used = run;
    switch (c) {
      case 'd':
        used = std::min<std::size_t>(run, 4);
        if (used <= 2) {
          text += Padded(when.Day, static_cast<int>(used));
        } else {
          const std::string name = DayNames[static_cast<std::size_t>(DayOfWeek(when))];
          text += used == 3 ? name.substr(0, 3) : name;
        }
        break;
      case 'M':
        used = std::min<std::size_t>(run, 4);
        if (used <= 2) {
          text += Padded(when.Month, static_cast<int>(used));
        } else {
          const std::string name = MonthNames[static_cast<std::size_t>(monthIndex)];
          text += used == 3 ? name.substr(0, 3) : name;
        }
        break;
      case 'y':
        // Three letters are read as "yy" and a lone "y", which stands for itself: 1987 gives
        // "87y".
        if (run >= 4) {
          used = 4;
          text += Padded(when.Year, 4);
        } else if (run >= 2) {
          used = 2;
          text += Padded(((when.Year % 100) + 100) % 100, 2);
        } else {
          text += c;
        }
        break;
      case 'h':
      case 'H': {
        used = std::min<std::size_t>(run, 2);
        int hour = when.Hour;
        // Hours 0 and 12 both become 12, and 14 becomes 2; 'H' keeps the 24-hour value.
        if (c == 'h' && twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        text += Padded(hour, static_cast<int>(used));
        break;
      }
      case 'm':
        used = std::min<std::size_t>(run, 2);
        text += Padded(when.Minute, static_cast<int>(used));
        break;
      case 's':
        used = std::min<std::size_t>(run, 2);
        text += Padded(when.Second, static_cast<int>(used));
        break;
      case 'z':
        // The time holds no fraction of a second, so the milliseconds are zeros.
        used = run >= 3 ? 3 : 1;
        text += used == 3 ? "000" : "0";
        break;
      case 'A':
      case 'a':
        used =
            (at + 1 < pattern.size() && (pattern[at + 1] == 'P' || pattern[at + 1] == 'p')) ? 2 : 1;
        text += when.Hour < 12 ? (c == 'A' ? "AM" : "am") : (c == 'A' ? "PM" : "pm");
        break;
      case 't':
        // No time zone in log lines.
        break;
      default:
        used = 1;
        text += c;
        break;
    }
    at += used;
  }
  return text;
}

std::string LogDateTimeText(const TLocalDateTime& when, const TDateTimeFormats& formats) {
  std::string text = FormatDateTime(formats.ShortDate, when);
  if (when.Hour != 0 || when.Minute != 0 || when.Second != 0) {
    text += ' ';
    text += FormatDateTime(formats.LongTime, when);
  }
  return text;
}

}  // namespace sondrix
