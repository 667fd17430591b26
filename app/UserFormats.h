#pragma once

#include <QLocale>
#include <string>

namespace sondrix {

// What a conversion takes from the user's regional settings through Qt; the time text comes
// from the C library's locale, as the command line's does, so that their log lines agree.
struct TUserFormats {
  std::string DecimalSeparator = ".";
};

// The decimal separator of a locale, "." when it gives none.
TUserFormats UserFormatsOf(const QLocale& locale);

// The settings of the user's own locale.
TUserFormats SystemUserFormats();

}  // namespace sondrix
