#include <windows.h>

#include <array>
#include <string_view>

#include "SystemLocale.h"

namespace sondrix {

namespace {

SYSTEMTIME SystemTimeOf(const std::tm& when) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(when.tm_year + 1900);
  time.wMonth = static_cast<WORD>(when.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(when.tm_wday);
  time.wDay = static_cast<WORD>(when.tm_mday);
  time.wHour = static_cast<WORD>(when.tm_hour);
  time.wMinute = static_cast<WORD>(when.tm_min);
  time.wSecond = static_cast<WORD>(when.tm_sec);
  return time;
}

// The system's text of `length` UTF-16 units with its closing zero, in UTF-8; empty on a failure.
std::string Utf8Of(const wchar_t* text, int length) {
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text, length - 1,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length - 1, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

}  // namespace

TLanguage SystemMessageLanguage() {
  std::array<wchar_t, LOCALE_NAME_MAX_LENGTH> name{};
  if (GetUserDefaultLocaleName(name.data(), static_cast<int>(name.size())) == 0) {
    return TLanguage::English;
  }
  return std::wstring_view(name.data()).starts_with(L"ru") ? TLanguage::Russian
                                                           : TLanguage::English;
}

// The user's own formats, which the system applies itself: its pictures ("d.MM.yyyy", "H:mm:ss")
// are not strftime's.
std::string ShortDateText(const std::tm& when) {
  const SYSTEMTIME time = SystemTimeOf(when);
  std::array<wchar_t, 256> text{};
  return Utf8Of(text.data(),
                GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr,
                                text.data(), static_cast<int>(text.size()), nullptr));
}

std::string LongTimeText(const std::tm& when) {
  const SYSTEMTIME time = SystemTimeOf(when);
  std::array<wchar_t, 256> text{};
  return Utf8Of(text.data(), GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr,
                                             text.data(), static_cast<int>(text.size())));
}

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

}  // namespace sondrix
