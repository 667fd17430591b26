#include "DateTimeText.h"

namespace sondrix {

std::string LogDateTimeText(const TMomentText& moment) {
  if (moment.AtMidnight) return moment.ShortDate;
  return moment.ShortDate + " " + moment.LongTime;
}

}  // namespace sondrix
