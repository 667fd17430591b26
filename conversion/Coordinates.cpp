#include "Coordinates.h"

#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "ConversionError.h"
#include "ParseNumber.h"

namespace sondrix {

// Positions are computed in the 64-bit-significand extended format: it makes value × 1000 exact
// for every double, and the written thousandths depend on its roundings.
static_assert(std::numeric_limits<long double>::digits == 64,
              "position arithmetic needs the 64-bit-significand extended format");
static_assert(std::numeric_limits<long double>::is_iec559);

namespace {

constexpr long double MinutesPerDegree = 60.0L;
constexpr long double Tenth = 0.1L;  // the extended value nearest to 0.1
constexpr long double Scale = 1000.0L;
constexpr int GeneralDigits = 15;

constexpr int FailingExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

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

// Runs a computation with rounding to nearest and turns an invalid operation, a division by zero
// or an overflow into a failure. Traps stay off; the caller's rounding mode and flags are given
// back as they were. Saving and clearing flags is slow on x87, so it is done only when some of
// them are already raised.
class TCheckedArithmetic {
 public:
  TCheckedArithmetic()
      : SavedRounding(std::fegetround()), RaisedBefore(std::fetestexcept(FailingExceptions)) {
    if (SavedRounding != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    if (RaisedBefore != 0) {
      std::fegetexceptflag(&SavedFlags, FailingExceptions);
      std::feclearexcept(FailingExceptions);
    }
  }
  ~TCheckedArithmetic() {
    if (RaisedBefore != 0) {
      std::fesetexceptflag(&SavedFlags, FailingExceptions);
    } else if (RaisedHere != 0) {
      std::feclearexcept(FailingExceptions);
    }
    if (SavedRounding != FE_TONEAREST) std::fesetround(SavedRounding);
  }
  TCheckedArithmetic(const TCheckedArithmetic&) = delete;
  TCheckedArithmetic& operator=(const TCheckedArithmetic&) = delete;

  bool Failed() {
    RaisedHere = std::fetestexcept(FailingExceptions);
    return RaisedHere != 0;
  }
  void ThrowOnFailure(const char* operation) {
    RaisedHere = std::fetestexcept(FailingExceptions);
    if (RaisedHere != 0) {
      throw TConversionError(std::string(operation) + ": invalid floating-point operation");
    }
  }

 private:
  int SavedRounding;
  int RaisedBefore;
  int RaisedHere = 0;
  std::fexcept_t SavedFlags{};
};

// The compiler does not model the floating-point environment and may move arithmetic across the
// flag calls; going through volatile pins each step between them.
template <typename T>
T Pinned(T value) {
  volatile T pinned = value;
  return pinned;
}

// The text of a value that RoundToThousandths gives: n / 1000 for a whole n below 10^15, rounded
// to extended and then to double. Such a value lies within one unit in its last place of n / 1000,
// far less than half a unit of its 15th significant digit, so its 15-digit text is n / 1000
// written out exactly. This is the text of every position, made without the general formatting.
// Returns false for any other value.
bool ThousandthsText(double value, std::string_view decimalSeparator, std::string& text) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e12)) return false;
  const std::int64_t n = std::llrint(static_cast<long double>(magnitude) * Scale);
  if (n == 0 || static_cast<double>(static_cast<long double>(n) / Scale) != magnitude) {
    return false;
  }
  text.resize(MaxPositionTextSize(decimalSeparator));
  text.resize(static_cast<std::size_t>(
      PutThousandths(text.data(), value < 0 ? -n : n, decimalSeparator) - text.data()));
  return true;
}

// The steps of DecimalDegrees and RoundToThousandths, without the checks around them.
double DecimalDegreesSteps(long double degrees, long double minutes, TMinutesUnit unit) {
  long double m = Pinned(minutes);
  if (unit == TMinutesUnit::TenthsOfMinutes) m = Pinned(m * Tenth);
  const long double q = Pinned(m / MinutesPerDegree);
  const long double s = Pinned(Pinned(degrees) + q);
  return Pinned(static_cast<double>(s));
}

// Also gives n, the whole number of thousandths.
double RoundToThousandthsSteps(double value, std::int64_t& thousandths) {
  const long double p = Pinned(static_cast<long double>(Pinned(value)) * Scale);
  // Rounding to nearest, ties to even; NaN, infinities and values beyond 64 bits raise invalid.
  const std::int64_t n = Pinned(static_cast<std::int64_t>(std::llrint(p)));
  const long double r = Pinned(static_cast<long double>(n) / Scale);
  thousandths = n;
  return Pinned(static_cast<double>(r));
}

// Fields this small (NaN fails the test) take both steps without an invalid operation, a division
// by zero or an overflow: the checks could only pass.
bool ChecksCannotFail(long double degrees, long double minutes) {
  constexpr long double Small = 1e9L;
  return std::fabs(degrees) <= Small && std::fabs(minutes) <= Small;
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

double DecimalDegrees(long double degrees, long double minutes, TMinutesUnit unit) {
  TCheckedArithmetic checked;
  const double result = DecimalDegreesSteps(degrees, minutes, unit);
  checked.ThrowOnFailure("DecimalDegrees");
  // An infinite degrees field goes through the steps above without raising anything.
  if (!std::isfinite(result)) throw TConversionError("DecimalDegrees: value out of range");
  return result;
}

double RoundToThousandths(double value) {
  TCheckedArithmetic checked;
  std::int64_t thousandths = 0;
  const double result = RoundToThousandthsSteps(value, thousandths);
  checked.ThrowOnFailure("RoundToThousandths");
  return result;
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
  const long double minutes = ParseReal(minutesField, decimalSeparator);
  const long double degrees = ParseReal(degreesField, decimalSeparator);
  // The same steps without the checks when these could only pass, in the rounding the checks
  // would set: saving and testing the flags took a fifth of layout 31's time (perf). The text is
  // then n / 1000 written out, which is what NumberText makes of such a value (see
  // ThousandthsText), without finding n again: PositionText 15 % fewer instructions (callgrind).
  if (ChecksCannotFail(degrees, minutes) && std::fegetround() == FE_TONEAREST) {
    std::int64_t n = 0;
    RoundToThousandthsSteps(DecimalDegreesSteps(degrees, minutes, unit), n);
    return PutThousandths(out, negative ? -n : n, decimalSeparator);
  }
  double value = RoundToThousandths(DecimalDegrees(degrees, minutes, unit));
  // Exact; turns 0 into -0, which NumberText writes as "0".
  if (negative) value *= -1.0;
  const std::string text = NumberText(value, decimalSeparator);
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

std::optional<TPosition> PositionOf(long double degrees, long double minutes, TMinutesUnit unit,
                                    bool negative) {
  // As in PutPositionText: the steps unchecked where the checks could only pass.
  if (ChecksCannotFail(degrees, minutes) && std::fegetround() == FE_TONEAREST) {
    std::int64_t n = 0;
    RoundToThousandthsSteps(DecimalDegreesSteps(degrees, minutes, unit), n);
    return TPosition{true, negative ? -n : n, 0.0};
  }
  TCheckedArithmetic checked;
  const double decimal = DecimalDegreesSteps(degrees, minutes, unit);
  if (checked.Failed() || !std::isfinite(decimal)) return std::nullopt;
  std::int64_t n = 0;
  double value = RoundToThousandthsSteps(decimal, n);
  if (checked.Failed()) return std::nullopt;
  // Exact; turns 0 into -0, which NumberText writes as "0".
  if (negative) value *= -1.0;
  return TPosition{false, 0, value};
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
