#include "FieldNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace sondrix {

namespace {

// digits[0..count) with `fraction` of them after the point, correctly rounded. `integer` is the
// digits' value while they fit.
double DecimalValue(const char* digits, std::size_t count, std::uint64_t integer,
                    std::ptrdiff_t fraction, bool negative) {
  // Clinger's fast path: an integer below 2^53 and a power of ten up to 10^22 are both exact
  // doubles, so one division rounds correctly. It spares from_chars, 8 % of a run of layout 31.
  constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (count <= 15 && fraction >= 0 && fraction < static_cast<std::ptrdiff_t>(powersOfTen.size())) {
    const double value =
        static_cast<double>(integer) / powersOfTen[static_cast<std::size_t>(fraction)];
    return negative ? -value : value;
  }
  // "-", the digits, "e", the exponent: a field is a few characters, the exponent small.
  std::array<char, MaxFieldNumberWidth + 24> text{};
  std::size_t size = 0;
  if (negative) text[size++] = '-';
  std::copy_n(digits, count, text.data() + size);
  size += count;
  text[size++] = 'e';
  const std::to_chars_result exponent =
      std::to_chars(text.data() + size, text.data() + text.size(), -fraction);
  double value = 0.0;
  std::from_chars(text.data(), exponent.ptr, value);
  return value;
}

}  // namespace

TFieldNumber ReadFieldNumber(std::string_view field, const TFieldSpec& spec) {
  using enum TFieldNumberKind;
  if (field.size() > MaxFieldNumberWidth) return {Invalid};
  // The digits with every blank after the first one a zero, and without those blanks: the two
  // blank modes of a Fortran read.
  std::array<char, MaxFieldNumberWidth> zeros;
  std::array<char, MaxFieldNumberWidth> kept;
  std::size_t count = 0;
  std::size_t keptCount = 0;
  std::uint64_t integer = 0;  // of `zeros`, while it fits
  bool negative = false;
  bool signSeen = false;
  bool blankAfterDigit = false;
  // Digits before the point, once the field shows one of its own.
  std::ptrdiff_t pointAt = -1;
  std::ptrdiff_t keptAtPoint = -1;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      zeros[count++] = c;
      kept[keptCount++] = c;
      integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == ' ') {
      if (count == 0) continue;
      zeros[count++] = '0';
      integer *= 10;
      blankAfterDigit = true;
    } else if (c == '+' || c == '-') {
      if (signSeen || count > 0) return {Invalid};
      signSeen = true;
      negative = c == '-';
    } else if (c == '.') {
      if (pointAt >= 0) return {Invalid};
      pointAt = static_cast<std::ptrdiff_t>(count);
      keptAtPoint = static_cast<std::ptrdiff_t>(keptCount);
    } else {
      return {Invalid};
    }
  }
  if (count == 0) return {Empty};

  const auto length = static_cast<std::size_t>(std::max(spec.Length, 0));
  const bool cut = field.size() < length;
  std::ptrdiff_t fraction = spec.Decimals;
  if (pointAt >= 0) {
    fraction = static_cast<std::ptrdiff_t>(count) - pointAt;
  } else if (cut) {
    // Where the sheet's copy of the text puts the point: the characters after it are places of
    // the fraction, a sign or a blank among them a zero.
    const std::size_t split =
        spec.Decimals > 0
            ? std::min(static_cast<std::size_t>(std::max(spec.Length - spec.Decimals, 0)),
                       field.size())
            : field.size();
    fraction = static_cast<std::ptrdiff_t>(field.size() - split);
  }
  TFieldNumber number{Number, DecimalValue(zeros.data(), count, integer, fraction, negative)};
  if (!blankAfterDigit && !cut) return number;

  // Fortran pads a short record with blanks: read that way with blanks as zeros, and without
  // the blanks, the point implied from the right end of the digits that are left.
  std::uint64_t paddedInteger = integer;
  std::size_t paddedCount = count;
  std::ptrdiff_t paddedFraction = pointAt >= 0 ? fraction : spec.Decimals;
  for (std::size_t i = field.size(); i < length && paddedCount < zeros.size(); ++i) {
    zeros[paddedCount++] = '0';
    paddedInteger *= 10;
    if (pointAt >= 0) ++paddedFraction;
  }
  const std::ptrdiff_t keptFraction =
      pointAt >= 0 ? static_cast<std::ptrdiff_t>(keptCount) - keptAtPoint : spec.Decimals;
  std::uint64_t keptInteger = 0;
  for (std::size_t i = 0; i < keptCount; ++i)
    keptInteger = keptInteger * 10 + static_cast<std::uint64_t>(kept[i] - '0');
  if (DecimalValue(kept.data(), keptCount, keptInteger, keptFraction, negative) !=
      DecimalValue(zeros.data(), paddedCount, paddedInteger, paddedFraction, negative)) {
    number.Note = blankAfterDigit ? TFieldNote::BlanksAfterDigits : TFieldNote::CutShort;
  }
  return number;
}

}  // namespace sondrix
