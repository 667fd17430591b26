#pragma once

#include <ctime>
#include <string>

#include "DateTimeText.h"
#include "MessageCatalog.h"

namespace sondrix {

// The user's regional settings through the C library, for the programs that host a run: the
// engine itself reads no locale. Both programs take the time text from here so that their log
// lines agree.

// Adopts the environment's locale (LC_ALL, LC_NUMERIC, LC_TIME, LANG) for the C library; false
// when the environment names a locale the system lacks, which leaves the C library at "C".
bool AdoptUserLocale();

// The language of messages by the environment, as the C library chooses a locale's category:
// LC_ALL, then LC_MESSAGES, then LANG. The locale need not be installed for its language.
TLanguage UserMessageLanguage();

// The decimal separator of LC_NUMERIC; "." when it gives none.
std::string UserDecimalSeparator();

// A moment in the short date (D_FMT) and long time (T_FMT) formats of LC_TIME.
TMomentText MomentTextOf(const std::tm& when);

// Now, in local time.
TMomentText CurrentMomentText();

}  // namespace sondrix
