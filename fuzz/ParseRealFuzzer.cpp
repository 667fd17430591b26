// ParseReal over arbitrary texts: the grammar restated by hand decides acceptance, and an
// accepted text must give exactly the value the C library reads from the same digits into a long
// double of 64-bit significands, which is correctly rounded too; overflow is a failure. Where long
// double is another format only acceptance is compared.
//   input: a byte choosing the decimal separator ("." or ","), then the text.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/ConversionError.h"
#include "numbers/ParseNumber.h"

using sondrix::fuzz::Check;
using sondrix::fuzz::Printable;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TakeDigits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && IsDigit(text[count]))
    ++count;
  const std::string_view digits = text.substr(0, count);
  text.remove_prefix(count);
  return digits;
}

void SkipBlanks(std::string_view& text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
}

// Blanks, sign, digits, separator and digits (at least one digit or the separator), an
// exponent letter with an optional sign and any digits, blanks.
std::optional<long double> Reference(std::string_view text, char separator) {
  SkipBlanks(text);
  std::string number = "0";  // so a lone separator still reads as a number
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    number.insert(number.begin(), text.front());
    text.remove_prefix(1);
  }
  const std::string_view integerDigits = TakeDigits(text);
  number += integerDigits;
  bool sawSeparator = false;
  if (!text.empty() && text.front() == separator) {
    sawSeparator = true;
    text.remove_prefix(1);
    number += '.';
    number += TakeDigits(text);
  }
  if (integerDigits.empty() && !sawSeparator) return std::nullopt;
  if (!text.empty() && (text.front() == 'E' || text.front() == 'e')) {
    text.remove_prefix(1);
    number += 'e';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      number += text.front();
      text.remove_prefix(1);
    }
    const std::string_view exponent = TakeDigits(text);
    number += exponent.empty() ? std::string_view("0") : exponent;
  }
  SkipBlanks(text);
  if (!text.empty()) return std::nullopt;
  const long double value = std::strtold(number.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

// The C library's value as a real, exactly.
sondrix::TReal AsReal(long double value) {
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  if (significand == 0) return {std::signbit(value), 0, 0};
  return {std::signbit(value), significand, exponent - 64};
}

bool SameValue(const std::optional<sondrix::TReal>& a, const std::optional<long double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || LDBL_MANT_DIG != 64 || *a == AsReal(*b);
}

std::string Show(const std::optional<sondrix::TReal>& value) {
  if (!value) return "failure";
  char text[64];
  std::snprintf(text, sizeof text, "%s0x%016llxp%d", value->Negative ? "-" : "",
                static_cast<unsigned long long>(value->Significand), value->Exponent);
  return text;
}

std::string Show(const std::optional<long double>& value) {
  if (!value) return "failure";
  return Show(std::optional(AsReal(*value)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  const std::string_view separatorText(&separator, 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::optional<long double> expected = Reference(text, separator);
  const std::optional<sondrix::TReal> got = sondrix::TryParseReal(text, separatorText);
  Check(SameValue(got, expected), "TryParseReal agrees with the reference",
        Printable(text) + " with separator '" + separator + "': got " + Show(got) + ", expected " +
            Show(expected));
  try {
    const sondrix::TReal value = sondrix::ParseReal(text, separatorText);
    Check(got && value == *got, "ParseReal returns the value");
  } catch (const sondrix::TConversionError&) {
    Check(!got, "ParseReal raises only for a text that is no number");
  }
  return 0;
}
