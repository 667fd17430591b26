#include "numbers/Coordinates.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "core/ConversionError.h"
#include "numbers/ParseNumber.h"

namespace sondrix {

// Positions are computed as in the binary format of 64-bit significands, step by step, each
// step rounded to nearest: value × 1000 is exact for every double there, and the written
// thousandths depend on those roundings. The steps are done in integers (TReal), so they give the
// same bytes on every platform, whatever its long double is.

namespace {

constexpr int GeneralDigits = 15;

// The texts of 0 to 999, up to three characters, and their lengths.
struct TShortText {
  std::array<char, 4> Text;  // the characters, then room to copy a whole word
  std::size_t Length;
};
using TShortTexts = std::array<TShortText, 1000>;

// 0 to 999 as whole numbers: "0", "7", "180".
constexpr TShortTexts WholeTexts = [] {
  TShortTexts texts{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const char digits[3] = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                            static_cast<char>('0' + i % 10)};
    const std::size_t length = i >= 100 ? 3 : i >= 10 ? 2 : 1;
    for (std::size_t k = 0; k < length; ++k)
      texts[i].Text[k] = digits[3 - length + k];
    texts[i].Length = length;
  }
  return texts;
}();

// 0 to 999 thousandths as the decimals after the separator, without trailing zeros: "", "5" for
// 500, "083" for 83.
constexpr TShortTexts DecimalTexts = [] {
  TShortTexts texts{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].Text = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                     static_cast<char>('0' + i % 10), '\0'};
    std::size_t length = 3;
    while (length > 0 && texts[i].Text[length - 1] == '0')
      --length;
    texts[i].Length = length;
  }
  return texts;
}();

// The real nearest to 0.1, by which tenths of minutes are scaled.
constexpr TReal Tenth{false, 0xCCCCCCCCCCCCCCCD, -67};

// a × b, rounded; nothing on an overflow.
std::optional<TReal> Product(const TReal& a, const TReal& b) {
  const bool negative = a.Negative != b.Negative;
  if (a.IsZero() || b.IsZero()) return TReal{negative, 0, 0};
  return RoundReal(TWideBits{a.Significand} * b.Significand, std::int64_t{a.Exponent} + b.Exponent,
                   false, negative);
}

// a / Divisor, rounded: the significand × 2^64 divided 32 bits at a time, which a constant
// divisor makes multiplications (a 128-bit division is a library call), and whether a remainder
// is left.
template <std::uint32_t Divisor>
TReal Quotient(const TReal& a) {
  const std::uint64_t high = a.Significand >> 32;
  const std::uint64_t low = (high % Divisor) << 32 | (a.Significand & 0xFFFFFFFF);
  const std::uint64_t second = (low % Divisor) << 32;
  const std::uint64_t third = (second % Divisor) << 32;
  const TWideBits quotient = TWideBits{(high / Divisor) << 32 | low / Divisor} << 64 |
                             ((second / Divisor) << 32 | third / Divisor);
  // Smaller than a: it cannot overflow.
  return *RoundReal(quotient, std::int64_t{a.Exponent} - 64, third % Divisor != 0, a.Negative);
}

// The larger magnitude first.
bool LargerMagnitude(const TReal& a, const TReal& b) {
  if (b.IsZero()) return true;
  if (a.IsZero()) return false;
  return a.Exponent != b.Exponent ? a.Exponent > b.Exponent : a.Significand >= b.Significand;
}

// a + b, rounded; nothing on an overflow. The smaller addend is aligned below the larger with
// 62 bits to spare and its lost bits kept as an inexact fraction, which suffices for a correct
// rounding.
std::optional<TReal> Sum(const TReal& a, const TReal& b) {
  if (!LargerMagnitude(a, b)) return Sum(b, a);
  if (b.IsZero()) {
    // -0 + -0 is -0; any other zero sum takes a's sign.
    return TReal{a.Negative && (b.Negative || !a.IsZero()), a.Significand, a.Exponent};
  }
  constexpr int Spare = 62;
  const TWideBits larger = TWideBits{a.Significand} << Spare;
  const std::int64_t distance = std::int64_t{a.Exponent} - b.Exponent;
  const TWideBits smallerBits = TWideBits{b.Significand} << Spare;
  const TWideBits smaller = distance >= 128 ? 0 : smallerBits >> distance;
  const bool inexact = distance >= 128 || (smaller << distance) != smallerBits;
  const std::int64_t exponent = std::int64_t{a.Exponent} - Spare;
  if (a.Negative == b.Negative) return RoundReal(larger + smaller, exponent, inexact, a.Negative);
  // larger - smaller - a fraction is (larger - smaller - 1) + (1 - the fraction).
  const TWideBits difference = larger - smaller - (inexact ? 1 : 0);
  if (difference == 0 && !inexact) return TReal{false, 0, 0};
  return RoundReal(difference, exponent, inexact, a.Negative);
}

// The real rounded to a double; nothing when it overflows.
std::optional<double> DoubleOf(const TReal& value) {
  const std::optional<TReal> rounded =
      RoundReal(value.Significand, value.Exponent, false, value.Negative, DoubleFormat);
  if (!rounded) return std::nullopt;
  return DoubleValue(*rounded);
}

// degrees + minutes / 60 (minutes first scaled by 0.1 for tenths), each step rounded, as a
// double; nothing on an overflow.
std::optional<double> DecimalDegreesSteps(const TReal& degrees, const TReal& minutes,
                                          TMinutesUnit unit) {
  std::optional<TReal> m = minutes;
  if (unit == TMinutesUnit::TenthsOfMinutes) m = Product(minutes, Tenth);
  const std::optional<TReal> s = Sum(degrees, Quotient<60>(*m));
  if (!s) return std::nullopt;
  return DoubleOf(*s);
}

// The whole number nearest to value × 1000, ties to even; nothing for NaN, infinities and
// values whose thousandths do not fit 64 bits.
std::optional<std::int64_t> ThousandthsOf(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
  if (biased == 0x7FF) return std::nullopt;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t significand = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int exponent = (biased == 0 ? 1 : biased) - 1075;
  // Below 2^63: × 1000 is exact.
  const std::uint64_t scaled = significand * 1000;
  std::uint64_t magnitude = 0;
  if (exponent >= 0) {
    // A significand is nonzero here.
    if (exponent >= 64 || scaled > (std::uint64_t{1} << 63) >> exponent) return std::nullopt;
    magnitude = scaled << exponent;
  } else if (exponent > -64) {
    const int drop = -exponent;
    magnitude = scaled >> drop;
    const std::uint64_t rest = scaled - (magnitude << drop);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
  }
  const bool negative = (bits >> 63) != 0;
  // -2^63 is the one magnitude of 2^63 that fits.
  constexpr std::uint64_t Limit = std::uint64_t{1} << 63;
  if (magnitude > Limit || (magnitude == Limit && !negative)) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// n / 1000 rounded to a real, then to a double, as RoundToThousandths gives it. Never overflows.
double ThousandthsValue(std::int64_t n) {
  const std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const TReal quotient = Quotient<1000>(RealOf(magnitude, n < 0));
  return *DoubleOf(quotient);
}

// The steps of RoundToThousandths; also gives n, the whole number of thousandths.
std::optional<double> RoundToThousandthsSteps(double value, std::int64_t& thousandths) {
  const std::optional<std::int64_t> n = ThousandthsOf(value);
  if (!n) return std::nullopt;
  thousandths = *n;
  return ThousandthsValue(*n);
}

bool MagnitudeAtMost(const TReal& value, const TReal& limit) {
  return value.IsZero() || value.Exponent < limit.Exponent ||
         (value.Exponent == limit.Exponent && value.Significand <= limit.Significand);
}

// Fields this small make positions whose thousandths PutThousandths writes as NumberText would
// their value.
bool SmallFields(const TReal& degrees, const TReal& minutes) {
  const TReal small = RealOf(1'000'000'000);
  return MagnitudeAtMost(degrees, small) && MagnitudeAtMost(minutes, small);
}

// The text of a value that RoundToThousandths gives: n / 1000 for a whole n below 10^15, rounded
// to a real and then to a double. Such a value lies within one unit in its last place of n / 1000,
// far less than half a unit of its 15th significant digit, so its 15-digit text is n / 1000
// written out exactly. This is the text of every position, made without the general formatting.
// Returns false for any other value.
bool ThousandthsText(double value, std::string_view decimalSeparator, std::string& text) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e12)) return false;
  const std::int64_t n = ThousandthsOf(magnitude).value_or(0);
  if (n == 0 || ThousandthsValue(n) != magnitude) return false;
  text.resize(MaxPositionTextSize(decimalSeparator));
  text.resize(static_cast<std::size_t>(
      PutThousandths(text.data(), value < 0 ? -n : n, decimalSeparator) - text.data()));
  return true;
}

}  // namespace

char* PutThousandths(char* out, std::int64_t n, std::string_view decimalSeparator) {
  if (n == 0) {
    *out = '0';
    return out + 1;
  }
  const std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // Whole words copied from tables and lengths added, instead of digit loops and branches on the
  // sign and the trailing zeros, which the data decides: positions in layout 31 had one
  // mispredicted branch each here (callgrind).
  *out = '-';
  out += n < 0 ? 1 : 0;
  const std::uint64_t whole = magnitude / 1000;
  if (whole < WholeTexts.size()) {
    const TShortText& text = WholeTexts[whole];
    std::memcpy(out, text.Text.data(), text.Text.size());
    out += text.Length;
  } else {
    // 20 digits at most: to_chars cannot run out of room.
    out = std::to_chars(out, out + 20, whole).ptr;
  }
  const TShortText& decimals = DecimalTexts[magnitude % 1000];
  if (decimalSeparator.size() == 1) {
    *out = decimalSeparator[0];
    out += decimals.Length != 0 ? 1 : 0;
  } else if (decimals.Length != 0) {
    std::memcpy(out, decimalSeparator.data(), decimalSeparator.size());
    out += decimalSeparator.size();
  }
  std::memcpy(out, decimals.Text.data(), decimals.Text.size());
  return out + decimals.Length;
}

// The exact thousandths of the minutes, 1000 M / 600 or 1000 M / 60, are whole or a third or two
// thirds off, never near the half where the rounding turns; below 10^6 degrees the steps err by
// less than 10^-6 thousandths, so their rounding to nearest is that of the exact value, which
// (x + 1) / 3 takes for x / 3: 30 times fewer instructions a position (callgrind). Tests compare
// it with the checked steps.
std::int64_t DigitPositionThousandths(std::uint32_t degrees, std::uint32_t minutes,
                                      TMinutesUnit unit) {
  const std::int64_t thirds =
      std::int64_t{minutes} * (unit == TMinutesUnit::TenthsOfMinutes ? 5 : 50);
  return std::int64_t{degrees} * 1000 + (thirds + 1) / 3;
}

bool IsNegativeHemisphere(std::string_view field, char negativeLetter) {
  // One comparison of the letter with the case bit cleared, without the branches of || and &&:
  // the hemispheres of a source change from station to station.
  const char letter = field.size() == 1 ? field[0] : '\0';
  return (letter & ~0x20) == negativeLetter;
}

double DecimalDegrees(const TReal& degrees, const TReal& minutes, TMinutesUnit unit) {
  const std::optional<double> result = DecimalDegreesSteps(degrees, minutes, unit);
  if (!result) throw TConversionError("DecimalDegrees: value out of range");
  return *result;
}

double RoundToThousandths(double value) {
  std::int64_t thousandths = 0;
  const std::optional<double> result = RoundToThousandthsSteps(value, thousandths);
  if (!result) throw TConversionError("RoundToThousandths: invalid floating-point operation");
  return *result;
}

std::string NumberText(double value, std::string_view decimalSeparator) {
  // Zero of either sign is "0".
  if (value == 0.0) return "0";
  // The arithmetic above never lets a NaN or an infinity through; a caller that did is wrong.
  if (!std::isfinite(value)) throw TConversionError("NumberText: not a finite number");

  if (std::string text; ThousandthsText(value, decimalSeparator, text)) return text;

  // d.dddddddddddddde±x: the magnitude correctly rounded to 15 significant digits.
  char buffer[64];
  const std::to_chars_result converted =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                    GeneralDigits - 1);
  if (converted.ec != std::errc()) throw TConversionError("NumberText: cannot format number");
  const std::string_view scientific(buffer, static_cast<std::size_t>(converted.ptr - buffer));

  const std::size_t exponentAt = scientific.find('e');
  char digitBuffer[GeneralDigits];  // d1 d2 ... without the point
  std::size_t count = 0;
  for (char c : scientific.substr(0, exponentAt)) {
    if (c != '.') digitBuffer[count++] = c;
  }
  while (count > 1 && digitBuffer[count - 1] == '0')
    --count;
  const std::string_view digits(digitBuffer, count);

  int exponent10 = 0;
  const std::string_view exponentText = scientific.substr(exponentAt + 1);
  const char* exponentBegin = exponentText.data() + (exponentText.front() == '+' ? 1 : 0);
  std::from_chars(exponentBegin, exponentText.data() + exponentText.size(), exponent10);
  // As 0.d1d2d3... × 10^e.
  const int e = exponent10 + 1;

  std::string text;
  if (value < 0) text += '-';
  if (e >= 1 && e <= GeneralDigits) {
    const auto whole = static_cast<std::size_t>(e);
    if (count <= whole) {
      text += digits;
      text.append(whole - count, '0');
    } else {
      text += digits.substr(0, whole);
      text += decimalSeparator;
      text += digits.substr(whole);
    }
  } else if (e >= -3 && e <= 0) {
    text += '0';
    text += decimalSeparator;
    text.append(static_cast<std::size_t>(-e), '0');
    text += digits;
  } else {
    // d1[sep d2...]E exponent, as in 1.5E20 or 1E-5.
    text += digits[0];
    if (count > 1) {
      text += decimalSeparator;
      text += digits.substr(1);
    }
    text += 'E';
    text += std::to_string(e - 1);
  }
  return text;
}

char* PutPositionText(char* out, std::string_view degreesField, std::string_view minutesField,
                      TMinutesUnit unit, std::string_view hemisphereField, char negativeLetter,
                      std::string_view decimalSeparator) {
  const bool negative = IsNegativeHemisphere(hemisphereField, negativeLetter);
  const TReal minutes = ParseReal(minutesField, decimalSeparator);
  const TReal degrees = ParseReal(degreesField, decimalSeparator);
  const std::optional<TPosition> position = PositionOf(degrees, minutes, unit, negative);
  if (!position) throw TConversionError("position: value out of range");
  return PutPosition(out, *position, decimalSeparator);
}

std::optional<TPosition> PositionOf(const TReal& degrees, const TReal& minutes, TMinutesUnit unit,
                                    bool negative) {
  const std::optional<double> decimal = DecimalDegreesSteps(degrees, minutes, unit);
  if (!decimal) return std::nullopt;
  std::int64_t n = 0;
  const std::optional<double> rounded = RoundToThousandthsSteps(*decimal, n);
  if (!rounded) return std::nullopt;
  // Fields this small give thousandths below 10^15, which PutThousandths writes as NumberText
  // would (see ThousandthsText) without finding them again: PositionText 15 % fewer instructions
  // (callgrind).
  if (SmallFields(degrees, minutes)) return TPosition{true, negative ? -n : n, 0.0};
  // Exact; turns 0 into -0, which NumberText writes as "0".
  return TPosition{false, 0, negative ? *rounded * -1.0 : *rounded};
}

char* PutPosition(char* out, const TPosition& position, std::string_view decimalSeparator) {
  if (position.IsThousandths) [[likely]]
    return PutThousandths(out, position.Thousandths, decimalSeparator);
  const std::string text = NumberText(position.Degrees, decimalSeparator);
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

std::string PositionText(std::string_view degreesField, std::string_view minutesField,
                         TMinutesUnit unit, std::string_view hemisphereField, char negativeLetter,
                         std::string_view decimalSeparator) {
  std::string text(MaxPositionTextSize(decimalSeparator), '\0');
  char* const end = PutPositionText(text.data(), degreesField, minutesField, unit, hemisphereField,
                                    negativeLetter, decimalSeparator);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

}  // namespace sondrix
