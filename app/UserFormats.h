#pragma once

#include <QLocale>
#include <QString>
#include <string>

#include "DateTimeText.h"

namespace sondrix {

// What a conversion takes from the user's regional settings.
struct TUserFormats {
  std::string DecimalSeparator = ".";
  TDateTimeFormats Formats;
};

// The decimal separator ("." when the locale gives none), the short date format and the long
// time format of a locale.
TUserFormats UserFormatsOf(const QLocale& locale);

// The formats of the user's own locale.
TUserFormats SystemUserFormats();

// A time format without its time-zone field ("t") and the blank that joins it to the rest;
// quoted text is left as it is.
QString WithoutTimeZone(const QString& timeFormat);

}  // namespace sondrix
