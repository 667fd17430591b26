#pragma once

#include <ctime>
#include <string>

#include "MessageCatalog.h"

namespace sondrix {

// The system's side of the user's locale (UserLocale.h).

// The language of the user's own settings, where no environment variable names one. POSIX: none
// but the environment's, so English; Windows: the user's locale name ("ru-RU" is Russian).
TLanguage SystemMessageLanguage();

// The moment's date in the short date format of the user's settings, and its time in the long
// time format. POSIX: LC_TIME's D_FMT and T_FMT.
std::string ShortDateText(const std::tm& when);
std::string LongTimeText(const std::tm& when);

// The moment in local time.
std::tm LocalTimeOf(std::time_t moment);

}  // namespace sondrix
