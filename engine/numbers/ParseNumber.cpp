#include "numbers/ParseNumber.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/ConversionError.h"

namespace sondrix {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ')
    ++at;
  return at;
}

// Length of the hexadecimal prefix at `at`, or 0.
std::size_t HexPrefixLength(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("0x") || rest.starts_with("0X")) return 2;
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) return 1;
  return 0;
}

// The significant digits of a real field, gathered without building their text: the fields of
// every station record go through here.
struct TDigits {
  std::size_t Count = 0;    // digits after the leading zeros
  std::uint64_t Value = 0;  // their value while Count is at most 18
  void Add(char digit) {
    if (Count == 0 && digit == '0') return;
    if (++Count <= 18) Value = Value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
};

// An exponent at `at`, if there is one: the letter, a sign and digits, which may be none. Returns
// how many digits it has.
std::size_t ReadExponent(std::string_view text, std::size_t& at, std::int64_t& exponent) {
  exponent = 0;
  if (at >= text.size() || (text[at] != 'E' && text[at] != 'e')) return 0;
  ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::size_t first = at;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    // Far past any representable value; saturate rather than overflow.
    if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[at] - '0');
  }
  if (negative) exponent = -exponent;
  return at - first;
}

// Digit strings up to this many digits, scaled by a power of ten up to this far, are read with
// 128-bit integers; others with TBigNatural.
constexpr std::size_t ShortDigits = 18;
constexpr std::int64_t ShortScale = 18;

constexpr std::uint64_t PowerOf(std::uint64_t base, std::int64_t exponent) {
  std::uint64_t power = 1;
  for (std::int64_t i = 0; i < exponent; ++i)
    power *= base;
  return power;
}

int BitLength(TWideBits bits) {
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(bits));
}

// A natural number in 32-bit limbs, the least significant first: the exact value of a digit
// string too long or scaled too far for 128 bits.
class TBigNatural {
 public:
  explicit TBigNatural(std::uint32_t value = 0) {
    if (value != 0) Limbs.push_back(value);
  }

  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : Limbs) {
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) Limbs.push_back(static_cast<std::uint32_t>(carry));
  }

  void MultiplyByPowerOfFive(std::int64_t exponent) {
    constexpr std::int64_t Step = 13;  // 5^13 < 2^32
    for (; exponent >= Step; exponent -= Step)
      MultiplyAdd(static_cast<std::uint32_t>(PowerOf(5, Step)), 0);
    if (exponent > 0) MultiplyAdd(static_cast<std::uint32_t>(PowerOf(5, exponent)), 0);
  }

  TBigNatural ShiftedLeft(std::int64_t bits) const {
    TBigNatural shifted;
    if (Limbs.empty()) return shifted;
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const auto within = static_cast<int>(bits % 32);
    shifted.Limbs.assign(limbs, 0);
    std::uint32_t carry = 0;
    for (const std::uint32_t limb : Limbs) {
      shifted.Limbs.push_back(within == 0 ? limb : (limb << within) | carry);
      carry = within == 0 ? 0 : limb >> (32 - within);
    }
    if (carry != 0) shifted.Limbs.push_back(carry);
    return shifted;
  }

  std::int64_t BitLength() const {
    if (Limbs.empty()) return 0;
    return static_cast<std::int64_t>(32 * Limbs.size()) - std::countl_zero(Limbs.back());
  }

  bool IsZero() const { return Limbs.empty(); }

  bool operator>=(const TBigNatural& other) const {
    if (Limbs.size() != other.Limbs.size()) return Limbs.size() > other.Limbs.size();
    for (std::size_t i = Limbs.size(); i-- > 0;) {
      if (Limbs[i] != other.Limbs[i]) return Limbs[i] > other.Limbs[i];
    }
    return true;
  }

  // Takes away `other`, which is not larger.
  void Subtract(const TBigNatural& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < Limbs.size(); ++i) {
      std::int64_t difference = std::int64_t{Limbs[i]} - borrow -
                                (i < other.Limbs.size() ? std::int64_t{other.Limbs[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      Limbs[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    while (!Limbs.empty() && Limbs.back() == 0)
      Limbs.pop_back();
  }

  // The value as its top 128 bits at most, times 2^exponent, and whether bits below them are
  // nonzero.
  TWideBits TopBits(std::int64_t& exponent, bool& inexact) const {
    const std::int64_t drop = std::max<std::int64_t>(BitLength() - 128, 0);
    exponent = drop;
    inexact = false;
    TWideBits bits = 0;
    for (std::size_t i = Limbs.size(); i-- > 0;) {
      const auto at = static_cast<std::int64_t>(32 * i);
      if (at + 32 <= drop) {
        inexact = inexact || Limbs[i] != 0;
      } else if (at >= drop) {
        bits |= TWideBits{Limbs[i]} << (at - drop);
      } else {
        const auto below = static_cast<int>(drop - at);
        bits |= TWideBits{Limbs[i] >> below};
        inexact = inexact || (Limbs[i] & ((std::uint32_t{1} << below) - 1)) != 0;
      }
    }
    return bits;
  }

 private:
  std::vector<std::uint32_t> Limbs;
};

// The decimal digits `digits` (no leading or trailing zeros) times 10^scale, rounded.
std::optional<TReal> RoundDecimal(std::string_view digits, std::int64_t scale, bool negative,
                                  TRoundingFormat format) {
  // Beyond the largest real, or below half the least one.
  const std::int64_t leading = static_cast<std::int64_t>(digits.size()) - 1 + scale;
  if (leading > 4932) return std::nullopt;
  if (leading < -4952) return TReal{negative, 0, 0};

  TBigNatural value;
  for (const char digit : digits)
    value.MultiplyAdd(10, static_cast<std::uint32_t>(digit - '0'));
  std::int64_t exponent = 0;
  bool inexact = false;
  if (scale >= 0) {
    // digits × 5^scale × 2^scale.
    value.MultiplyByPowerOfFive(scale);
    const TWideBits bits = value.TopBits(exponent, inexact);
    return RoundReal(bits, exponent + scale, inexact, negative, format);
  }
  // digits × 2^shift / 5^-scale, a quotient of 66 or 67 bits by long division, × 2^(scale -
  // shift); a negative shift moves the divisor instead.
  TBigNatural divisor(1);
  divisor.MultiplyByPowerOfFive(-scale);
  const std::int64_t shift = divisor.BitLength() - value.BitLength() + 66;
  TBigNatural remainder = shift > 0 ? value.ShiftedLeft(shift) : value;
  if (shift < 0) divisor = divisor.ShiftedLeft(-shift);
  TWideBits quotient = 0;
  for (std::int64_t bit = remainder.BitLength() - divisor.BitLength() + 1; bit >= 0; --bit) {
    const TBigNatural part = divisor.ShiftedLeft(bit);
    if (remainder >= part) {
      remainder.Subtract(part);
      quotient |= TWideBits{1} << bit;
    }
  }
  return RoundReal(quotient, scale - shift, !remainder.IsZero(), negative, format);
}

// A digit string's value, its digits gathered in `digits`: with 128-bit integers where they
// suffice, exactly so; otherwise RoundDecimal.
std::optional<TReal> DecimalValue(const TDigits& digits, std::string_view integerDigits,
                                  std::string_view fractionDigits, std::int64_t scale,
                                  bool negative, TRoundingFormat format = RealFormat) {
  if (digits.Count == 0) return TReal{negative, 0, 0};
  if (digits.Count <= ShortDigits && scale >= 0 && scale <= ShortScale + 1) {
    // Below 10^18 × 10^19 < 2^124.
    return RoundReal(TWideBits{digits.Value} * PowerOf(10, scale), 0, false, negative, format);
  }
  if (digits.Count <= ShortDigits && scale < 0 && -scale <= ShortScale) {
    // digits / 5^-scale × 2^scale, the digits first moved to the top bits: a quotient of 85
    // bits or more and its remainder.
    const int shift = 128 - BitLength(digits.Value);
    const TWideBits numerator = TWideBits{digits.Value} << shift;
    const std::uint64_t divisor = PowerOf(5, -scale);
    return RoundReal(numerator / divisor, scale - shift, numerator % divisor != 0, negative,
                     format);
  }
  // The significant digits alone: no leading zeros, trailing zeros moved into the scale.
  std::string significant;
  for (const std::string_view part : {integerDigits, fractionDigits}) {
    for (const char c : part) {
      if (c != '0' || !significant.empty()) significant += c;
    }
  }
  while (significant.back() == '0') {
    significant.pop_back();
    ++scale;
  }
  return RoundDecimal(significant, scale, negative, format);
}

}  // namespace

TReal RealOf(std::uint64_t whole, bool negative) {
  if (whole == 0) return {negative, 0, 0};
  const int shift = std::countl_zero(whole);
  return {negative, whole << shift, -shift};
}

std::optional<TReal> RoundReal(TWideBits bits, std::int64_t exponent, bool inexact, bool negative,
                               TRoundingFormat format) {
  if (bits == 0) return TReal{negative, 0, 0};
  const std::int64_t leading = exponent + BitLength(bits) - 1;
  const std::int64_t lowest =
      std::max<std::int64_t>(leading - (format.Precision - 1), format.LeastExponent);
  const std::int64_t drop = lowest - exponent;
  TWideBits kept = 0;
  if (drop <= 0) {
    kept = bits << -drop;
  } else if (drop <= 128) {
    // Below half of the lowest kept bit when drop is 128 and more.
    kept = drop == 128 ? 0 : bits >> drop;
    const TWideBits rest = drop == 128 ? bits : bits - (kept << drop);
    const TWideBits half = TWideBits{1} << (drop - 1);
    if (rest > half || (rest == half && (inexact || (kept & 1) != 0))) ++kept;
  }
  std::int64_t at = lowest;
  // Rounded up into a bit more: a power of two, which loses nothing by the shift.
  if (kept >> format.Precision != 0) {
    kept >>= 1;
    ++at;
  }
  if (kept == 0) return TReal{negative, 0, 0};
  const auto significand = static_cast<std::uint64_t>(kept);
  const int shift = std::countl_zero(significand);
  if (at + (63 - shift) > format.MaxExponent) return std::nullopt;
  return TReal{negative, significand << shift, static_cast<std::int32_t>(at - shift)};
}

std::uint32_t BlankDigitsValue(std::uint64_t lastEight, std::size_t width) {
  static_assert(std::endian::native == std::endian::little, "the field's bytes end the word");
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t HighBits = Ones * 0x80;
  // 0x80 in each byte of x that is 0: exact, as no addition carries from one byte to the next.
  const auto zeroBytes = [](std::uint64_t x) {
    return ~(((x & (Ones * 0x7F)) + Ones * 0x7F) | x) & HighBits;
  };
  // The field is the word's top `width` bytes; those below it stand for leading zeros.
  const std::uint64_t field = width >= 8 ? HighBits : HighBits << (8 * (8 - width));
  const std::uint64_t blanks = zeroBytes(lastEight ^ (Ones * ' ')) & field;
  // A digit has the high half 3 and a low half that adding 6 does not carry out of.
  const std::uint64_t overNine = (((lastEight & (Ones * 0x0F)) + Ones * 0x06) & (Ones * 0x10)) << 3;
  const std::uint64_t digits =
      zeroBytes((lastEight & (Ones * 0xF0)) ^ (Ones * 0x30)) & ~overNine & field;
  // Every byte a blank or a digit, a digit at all, and the blanks below the lowest digit: the
  // first characters are the lowest bytes.
  const bool valid = (blanks | digits) == field && digits != 0 && blanks < (digits & (0 - digits));
  if (!valid) return NotBlankDigits;
  // The digits' values with the most significant in the lowest byte, combined in pairs, fours and
  // eights by multiplication.
  std::uint64_t value = lastEight & (Ones * 0x0F) & ((digits >> 7) * 0xFF);
  value = value * 10 + (value >> 8);
  value = (((value & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
           (((value >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
          32;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::int32_t> TryParseInteger(std::string_view text) {
  std::size_t at = SkipBlanks(text, 0);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  std::uint64_t value = 0;
  if (const std::size_t prefix = HexPrefixLength(text, at); prefix > 0) {
    at += prefix;
    const std::size_t first = at;
    for (; at < text.size(); ++at) {
      const int digit = HexValue(text[at]);
      if (digit < 0) break;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (at == first || at != text.size()) return std::nullopt;
    // The 32 bits are a two's-complement integer, negated for "-".
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }

  const std::size_t first = at;
  constexpr std::uint64_t Limit = std::uint64_t{1} << 31;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (value > Limit) return std::nullopt;
  }
  if (at == first || at != text.size()) return std::nullopt;
  if (!negative && value == Limit) return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t ParseInteger(std::string_view text) {
  if (const auto value = TryParseInteger(text)) return *value;
  throw TConversionError("'" + std::string(text) + "' is not a valid integer value");
}

std::optional<TReal> TryParseReal(std::string_view text, std::string_view decimalSeparator) {
  std::size_t at = SkipBlanks(text, 0);
  // Blanks and then digits alone, as in the position fields of nearly every station record: the
  // value the steps below give, without them: 75 instead of 123 instructions a call (callgrind,
  // layout 31).
  if (at < text.size() && text.size() - at <= 18) {
    std::uint64_t whole = 0;
    std::size_t digit = at;
    for (; digit < text.size() && IsDigit(text[digit]); ++digit)
      whole = whole * 10 + static_cast<std::uint64_t>(text[digit] - '0');
    if (digit == text.size()) return RealOf(whole);
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  // The integer and fraction digits, leading zeros dropped: their count, their value while they
  // fit the fast path below, and where they start for the long path.
  TDigits digits;
  std::int64_t fractionDigits = 0;
  bool sawSomething = false;
  const std::size_t integerAt = at;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    sawSomething = true;
    digits.Add(text[at]);
  }
  const std::size_t integerEnd = at;
  if (!decimalSeparator.empty() && text.substr(at).starts_with(decimalSeparator)) {
    sawSomething = true;
    at += decimalSeparator.size();
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      ++fractionDigits;
      digits.Add(text[at]);
    }
  }
  const std::size_t fractionEnd = at;
  if (!sawSomething) return std::nullopt;

  std::int64_t exponent = 0;
  ReadExponent(text, at, exponent);
  at = SkipBlanks(text, at);
  if (at != text.size()) return std::nullopt;

  return DecimalValue(digits, text.substr(integerAt, integerEnd - integerAt),
                      text.substr(fractionEnd - static_cast<std::size_t>(fractionDigits),
                                  static_cast<std::size_t>(fractionDigits)),
                      exponent - fractionDigits, negative);
}

std::optional<double> ParseDouble(std::string_view text) {
  const bool negative = text.starts_with('-');
  std::size_t at = negative ? 1 : 0;
  TDigits digits;
  const std::size_t integerAt = at;
  for (; at < text.size() && IsDigit(text[at]); ++at)
    digits.Add(text[at]);
  const std::size_t integerEnd = at;
  std::size_t fractionAt = at;
  if (at < text.size() && text[at] == '.') {
    fractionAt = ++at;
    for (; at < text.size() && IsDigit(text[at]); ++at)
      digits.Add(text[at]);
  }
  const std::size_t fractionEnd = at;
  if (integerEnd == integerAt && fractionEnd == fractionAt) return std::nullopt;
  std::int64_t exponent = 0;
  if (at < text.size() && ReadExponent(text, at, exponent) == 0) return std::nullopt;
  if (at != text.size()) return std::nullopt;
  const auto fractionDigits = static_cast<std::int64_t>(fractionEnd - fractionAt);
  const std::optional<TReal> value =
      DecimalValue(digits, text.substr(integerAt, integerEnd - integerAt),
                   text.substr(fractionAt, fractionEnd - fractionAt), exponent - fractionDigits,
                   negative, DoubleFormat);
  if (!value) return std::nullopt;
  return DoubleValue(*value);
}

double DoubleValue(const TReal& value) {
  const std::uint64_t sign = std::uint64_t{value.Negative} << 63;
  const std::int64_t leading = std::int64_t{value.Exponent} + 63;
  if (value.IsZero() || leading < -1022) {
    // Zero or below the normal doubles: 53 significant bits at most, which ldexp puts in place
    // without rounding.
    const double magnitude =
        std::ldexp(static_cast<double>(value.Significand >> 11), value.Exponent + 11);
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
  }
  // The fields of a normal double, its top bit implied: ldexp's call took a tenth of NumberText.
  const std::uint64_t fraction = (value.Significand >> 11) & ((std::uint64_t{1} << 52) - 1);
  return std::bit_cast<double>(sign | static_cast<std::uint64_t>(leading + 1023) << 52 | fraction);
}

TReal ParseReal(std::string_view text, std::string_view decimalSeparator) {
  if (const auto value = TryParseReal(text, decimalSeparator)) return *value;
  throw TConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace sondrix
