#include "UserLocale.h"

#include <langinfo.h>

#include <clocale>

namespace sondrix::cli {

namespace {

constexpr std::string_view DefaultAmPmFormat = "%I:%M:%S %p";

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Literal text goes into quotes when it holds a letter, which would otherwise read as a field.
void AppendLiteral(std::string& pattern, std::string_view literal) {
  bool needsQuotes = false;
  for (char c : literal)
    needsQuotes = needsQuotes || IsAsciiLetter(c) || c == '\'';
  if (!needsQuotes) {
    pattern += literal;
    return;
  }
  pattern += '\'';
  for (char c : literal) {
    if (c == '\'') pattern += '\'';  // a doubled quote is one quote character
    pattern += c;
  }
  pattern += '\'';
}

// The pattern of one conversion; unpadded asks for the short form (glibc's "-" and "_" flags).
std::optional<std::string> FieldPattern(char conversion, bool unpadded,
                                        std::string_view amPmFormat) {
  switch (conversion) {
    case 'd':
      return unpadded ? "d" : "dd";
    case 'e':
      return "d";
    case 'm':
      return unpadded ? "M" : "MM";
    case 'Y':
      return "yyyy";
    case 'y':
      return "yy";
    case 'H':
      return unpadded ? "H" : "HH";
    case 'k':
      return "H";
    case 'I':
      return unpadded ? "h" : "hh";
    case 'l':
      return "h";
    case 'M':
      return unpadded ? "m" : "mm";
    case 'S':
      return unpadded ? "s" : "ss";
    case 'p':
      return "AP";
    case 'P':
      return "ap";
    case 'T':
      return "HH:mm:ss";
    case 'R':
      return "HH:mm";
    case 'D':
      return "MM/dd/yy";
    case 'F':
      return "yyyy-MM-dd";
    case 'r':
      // The am/pm format must not name %r again; the default one does not.
      return DateTimePatternFromStrftime(amPmFormat.empty() ? DefaultAmPmFormat : amPmFormat,
                                         DefaultAmPmFormat);
    default:
      return std::nullopt;
  }
}

std::string PatternOrDefault(const char* strftimeFormat, const char* amPmFormat,
                             const std::string& fallback) {
  if (strftimeFormat == nullptr || *strftimeFormat == '\0') return fallback;
  std::optional<std::string> pattern =
      DateTimePatternFromStrftime(strftimeFormat, amPmFormat != nullptr ? amPmFormat : "");
  return pattern && !pattern->empty() ? *pattern : fallback;
}

}  // namespace

std::optional<std::string> DateTimePatternFromStrftime(std::string_view format,
                                                       std::string_view amPmFormat) {
  std::string pattern;
  std::string literal;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal += format[i];
      continue;
    }
    ++i;
    bool unpadded = false;
    while (i < format.size() && (format[i] == '-' || format[i] == '_' || format[i] == '0' ||
                                 format[i] == '^' || format[i] == '#')) {
      unpadded = unpadded || format[i] == '-' || format[i] == '_';
      ++i;
    }
    // E and O only ask for the locale's alternative era or digits.
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    if (i >= format.size()) return std::nullopt;
    if (format[i] == '%') {
      literal += '%';
      continue;
    }
    std::optional<std::string> field = FieldPattern(format[i], unpadded, amPmFormat);
    if (!field) return std::nullopt;
    AppendLiteral(pattern, literal);
    literal.clear();
    pattern += *field;
  }
  AppendLiteral(pattern, literal);
  return pattern;
}

TUserLocale ReadUserLocale() {
  TUserLocale locale;
  // A locale the environment names but the system lacks leaves the C library at "C": its
  // settings are not the user's, so the defaults stand.
  if (std::setlocale(LC_ALL, "") == nullptr) return locale;

  const std::lconv* numbers = std::localeconv();
  if (numbers != nullptr && numbers->decimal_point != nullptr && *numbers->decimal_point != '\0') {
    locale.DecimalSeparator = numbers->decimal_point;
  }
  const char* amPm = nl_langinfo(T_FMT_AMPM);
  locale.Formats.ShortDate = PatternOrDefault(nl_langinfo(D_FMT), amPm, locale.Formats.ShortDate);
  locale.Formats.LongTime = PatternOrDefault(nl_langinfo(T_FMT), amPm, locale.Formats.LongTime);
  return locale;
}

}  // namespace sondrix::cli
