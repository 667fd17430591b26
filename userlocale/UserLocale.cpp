#include "UserLocale.h"

#include <clocale>
#include <cstdlib>

#include "SystemLocale.h"

namespace sondrix {

bool AdoptUserLocale() {
  return std::setlocale(LC_ALL, "") != nullptr;
}

TLanguage UserMessageLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageOfLocaleName(value);
  }
  return SystemMessageLanguage();
}

std::string UserDecimalSeparator() {
  const std::lconv* numbers = std::localeconv();
  if (numbers == nullptr || numbers->decimal_point == nullptr || *numbers->decimal_point == '\0') {
    return ".";
  }
  return numbers->decimal_point;
}

TMomentText MomentTextOf(const std::tm& when) {
  return {ShortDateText(when), LongTimeText(when),
          when.tm_hour == 0 && when.tm_min == 0 && when.tm_sec == 0};
}

TMomentText CurrentMomentText() {
  return MomentTextOf(LocalTimeOf(std::time(nullptr)));
}

}  // namespace sondrix
