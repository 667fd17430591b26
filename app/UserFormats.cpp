#include "UserFormats.h"

namespace sondrix {

TUserFormats UserFormatsOf(const QLocale& locale) {
  TUserFormats formats;
  const QString decimalPoint = locale.decimalPoint();
  if (!decimalPoint.isEmpty()) formats.DecimalSeparator = decimalPoint.toStdString();
  return formats;
}

TUserFormats SystemUserFormats() {
  return UserFormatsOf(QLocale::system());
}

}  // namespace sondrix
