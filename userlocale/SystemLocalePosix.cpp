#include <langinfo.h>

#include <array>

#include "SystemLocale.h"

namespace sondrix {

namespace {

std::string FormatMoment(const char* format, const std::tm& when) {
  // strftime cannot tell an empty result from one that did not fit; no date or time format
  // comes near this size.
  std::array<char, 256> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), format, &when);
  return {text.data(), length};
}

}  // namespace

TLanguage SystemMessageLanguage() {
  return TLanguage::English;
}

std::string ShortDateText(const std::tm& when) {
  return FormatMoment(nl_langinfo(D_FMT), when);
}

std::string LongTimeText(const std::tm& when) {
  return FormatMoment(nl_langinfo(T_FMT), when);
}

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace sondrix
