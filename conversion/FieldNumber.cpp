#include "FieldNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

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
  text[size++] = '+';
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      digitSeen = true;
      text[size++] = c;
      ++digits;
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
  text[size++] = 'e';
  const std::to_chars_result exponent =
      std::to_chars(text.data() + size, text.data() + text.size(), -fractionDigits);
  size = static_cast<std::size_t>(exponent.ptr - text.data());

  TFieldNumber number{Number};
  // from_chars takes no leading '+'.
  const char* first = text[0] == '+' ? text.data() + 1 : text.data();
  std::from_chars(first, text.data() + size, number.Value);
  return number;
}

}  // namespace sondrix
