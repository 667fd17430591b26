#include "numbers/FieldNumber.h"
#include "core/StandardLibrary.h"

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
  lib::from_chars(text.data(), exponent.ptr, value);
  return value;
}

// The digits of a field as the two blank modes of a Fortran read take them: every blank after
// the first digit a zero, and those blanks left out.
struct TFieldDigits {
  std::array<char, MaxFieldNumberWidth> Zeros;
  std::array<char, MaxFieldNumberWidth> Kept;
  std::size_t Count = 0;
  std::size_t KeptCount = 0;
  std::uint64_t Integer = 0;  // of Zeros, while it fits
  bool Negative = false;
  bool BlankAfterDigit = false;
  // Digits before the point, once the field shows one of its own.
  std::ptrdiff_t PointAt = -1;
  std::ptrdiff_t KeptAtPoint = -1;
};

// False for a field that is no number: a letter, two signs, two points, a sign after a digit.
bool ScanField(std::string_view field, TFieldDigits& digits) {
  bool signSeen = false;
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      digits.Zeros[digits.Count++] = c;
      digits.Kept[digits.KeptCount++] = c;
      digits.Integer = digits.Integer * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == ' ') {
      if (digits.Count == 0) continue;
      digits.Zeros[digits.Count++] = '0';
      digits.Integer *= 10;
      digits.BlankAfterDigit = true;
    } else if (c == '+' || c == '-') {
      if (signSeen || digits.Count > 0) return false;
      signSeen = true;
      digits.Negative = c == '-';
    } else if (c == '.') {
      if (digits.PointAt >= 0) return false;
      digits.PointAt = static_cast<std::ptrdiff_t>(digits.Count);
      digits.KeptAtPoint = static_cast<std::ptrdiff_t>(digits.KeptCount);
    } else {
      return false;
    }
  }
  return true;
}

// Whether the two blank modes read the field differently, a short one padded with blanks as
// Fortran pads a short record. Spends the room of digits.Zeros past its digits.
bool BlankModesDiffer(TFieldDigits& digits, std::size_t size, std::size_t length,
                      std::int32_t decimals) {
  std::uint64_t padded = digits.Integer;
  std::size_t paddedCount = digits.Count;
  std::ptrdiff_t paddedFraction =
      digits.PointAt >= 0 ? static_cast<std::ptrdiff_t>(digits.Count) - digits.PointAt : decimals;
  for (std::size_t i = size; i < length && paddedCount < digits.Zeros.size(); ++i) {
    digits.Zeros[paddedCount++] = '0';
    padded *= 10;
    if (digits.PointAt >= 0) ++paddedFraction;
  }
  const std::ptrdiff_t keptFraction =
      digits.PointAt >= 0 ? static_cast<std::ptrdiff_t>(digits.KeptCount) - digits.KeptAtPoint
                          : decimals;
  std::uint64_t kept = 0;
  for (std::size_t i = 0; i < digits.KeptCount; ++i)
    kept = kept * 10 + static_cast<std::uint64_t>(digits.Kept[i] - '0');
  return DecimalValue(digits.Kept.data(), digits.KeptCount, kept, keptFraction, digits.Negative) !=
         DecimalValue(digits.Zeros.data(), paddedCount, padded, paddedFraction, digits.Negative);
}

}  // namespace

TFieldNumber ReadFieldNumber(std::string_view field, const TFieldSpec& spec) {
  using enum TFieldNumberKind;
  if (field.size() > MaxFieldNumberWidth) return {Invalid};
  TFieldDigits digits;
  if (!ScanField(field, digits)) return {Invalid};
  if (digits.Count == 0) return {Empty};

  const auto length = static_cast<std::size_t>(std::max(spec.Length, 0));
  const bool cut = field.size() < length;
  std::ptrdiff_t fraction = spec.Decimals;
  if (digits.PointAt >= 0) {
    fraction = static_cast<std::ptrdiff_t>(digits.Count) - digits.PointAt;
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
  TFieldNumber number{Number, DecimalValue(digits.Zeros.data(), digits.Count, digits.Integer,
                                           fraction, digits.Negative)};
  if ((digits.BlankAfterDigit || cut) &&
      BlankModesDiffer(digits, field.size(), length, spec.Decimals)) {
    number.Note = digits.BlankAfterDigit ? TFieldNote::BlanksAfterDigits : TFieldNote::CutShort;
  }
  return number;
}

}  // namespace sondrix
