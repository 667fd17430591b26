#pragma once

#include <functional>
#include <string>

namespace sondrix {

// One moment as the user's settings write it. The host formats it; the engine only joins it.
struct TMomentText {
  std::string ShortDate;
  std::string LongTime;
  bool AtMidnight = false;  // exactly 00:00:00
};

using TMomentClock = std::function<TMomentText()>;

// The short date, then a blank and the long time, except at exactly 00:00:00 when the date
// stands alone. Starts every log line.
std::string LogDateTimeText(const TMomentText& moment);

}  // namespace sondrix
