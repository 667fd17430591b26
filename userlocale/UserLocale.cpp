#include "UserLocale.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstdlib>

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

bool AdoptUserLocale() {
  return std::setlocale(LC_ALL, "") != nullptr;
}

TLanguage UserMessageLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageOfLocaleName(value);
  }
  return TLanguage::English;
}

std::string UserDecimalSeparator() {
  const std::lconv* numbers = std::localeconv();
  if (numbers == nullptr || numbers->decimal_point == nullptr || *numbers->decimal_point == '\0') {
    return ".";
  }
  return numbers->decimal_point;
}

TMomentText MomentTextOf(const std::tm& when) {
  return {FormatMoment(nl_langinfo(D_FMT), when), FormatMoment(nl_langinfo(T_FMT), when),
          when.tm_hour == 0 && when.tm_min == 0 && when.tm_sec == 0};
}

TMomentText CurrentMomentText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MomentTextOf(local);
}

}  // namespace sondrix
