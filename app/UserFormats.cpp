#include "UserFormats.h"

namespace sondrix {

QString WithoutTimeZone(const QString& timeFormat) {
  QString result;
  bool quoted = false;
  bool dropNextBlank = false;
  for (qsizetype i = 0; i < timeFormat.size(); ++i) {
    const QChar c = timeFormat[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c == QLatin1Char('\'') || c != QLatin1Char('t')) {
      if (dropNextBlank && c == QLatin1Char(' ')) {
        dropNextBlank = false;
        continue;
      }
      dropNextBlank = false;
      result.append(c);
      continue;
    }
    while (i + 1 < timeFormat.size() && timeFormat[i + 1] == QLatin1Char('t'))
      ++i;
    // Take the blank before the field; a field that opens the format takes the one after it.
    if (result.endsWith(QLatin1Char(' '))) {
      result.chop(1);
    } else {
      dropNextBlank = true;
    }
  }
  return result;
}

TUserFormats UserFormatsOf(const QLocale& locale) {
  TUserFormats formats;
  const QString decimalPoint = locale.decimalPoint();
  if (!decimalPoint.isEmpty()) formats.DecimalSeparator = decimalPoint.toStdString();
  formats.Formats.ShortDate = locale.dateFormat(QLocale::ShortFormat).toStdString();
  formats.Formats.LongTime = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)).toStdString();
  return formats;
}

TUserFormats SystemUserFormats() {
  return UserFormatsOf(QLocale::system());
}

}  // namespace sondrix
