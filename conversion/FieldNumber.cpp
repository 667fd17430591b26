#include "FieldNumber.h"
#include "StandardLibrary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace sondrix {

TFieldNumber ReadFieldNumber(std::string_view field, const TFieldSpec& spec) {
  using enum TFieldNumberKind;
  // "-", the digits, "e", the exponent: a field is a few characters, the exponent small.
  std::array<char, 2 * MaxFieldNumberWidth> text{};
  if (field.size() > MaxFieldNumberWidth) return {Invalid};
  std::size_t size = 0;
  bool negative = false;
  bool signSeen = false;
  bool digitSeen = false;
  // Digits after the point, once the field shows one of its own.
  std::ptrdiff_t pointAt = -1;
  std::size_t digits = 0;
  std::uint64_t integer = 0;  // the digits, while they fit
  text[size++] = '+';
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      digitSeen = true;
      text[size++] = c;
      ++digits;
      integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == ' ') {
      if (digitSeen) return {Invalid};
    } else if (c == '+' || c == '-') {
      if (signSeen || digitSeen) return {Invalid};
      signSeen = true;
      negative = c == '-';
    } else if (c == '.') {
      if (pointAt >= 0) return {Invalid};
      pointAt = static_cast<std::ptrdiff_t>(digits);
    } else {
      return {Invalid};
    }
  }
  if (!digitSeen) return {Empty};
  if (negative) text[0] = '-';

  // A field the line cuts short is read as Fortran reads a short record: padded with blanks,
  // which then follow its digits.
  if (field.size() < static_cast<std::size_t>(std::max(spec.Length, 0))) return {Invalid};
  // Blanks never follow a digit, so the digits end at the field's right end and the implied
  // point stands Decimals digits from there.
  const std::ptrdiff_t fractionDigits =
      pointAt >= 0 ? static_cast<std::ptrdiff_t>(digits) - pointAt : spec.Decimals;
  // Clinger's fast path: an integer below 2^53 and a power of ten up to 10^22 are both exact
  // doubles, so one division rounds correctly. It spares from_chars, 8 % of a run of layout 31.
  constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits <= 15 && fractionDigits >= 0 &&
      fractionDigits < static_cast<std::ptrdiff_t>(powersOfTen.size())) {
    const double value =
        static_cast<double>(integer) / powersOfTen[static_cast<std::size_t>(fractionDigits)];
    return {Number, negative ? -value : value};
  }
  text[size++] = 'e';
  const std::to_chars_result exponent =
      std::to_chars(text.data() + size, text.data() + text.size(), -fractionDigits);
  size = static_cast<std::size_t>(exponent.ptr - text.data());

  TFieldNumber number{Number};
  // from_chars takes no leading '+'.
  const char* first = text[0] == '+' ? text.data() + 1 : text.data();
  lib::from_chars(first, text.data() + size, number.Value);
  return number;
}

}  // namespace sondrix
