#include "ParseNumber.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "ConversionError.h"

namespace sondrix {

static_assert(std::numeric_limits<long double>::digits == 64,
              "real fields are read in the 64-bit-significand extended format");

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

// Exact powers of ten up to 10^27 (5^27 < 2^64 fits the significand).
constexpr int MaxExactPower = 27;

long double ExactPowerOfTen(int exponent) {
  long double power = 1.0L;
  for (int i = 0; i < exponent; ++i)
    power *= 10.0L;
  return power;
}

}  // namespace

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

std::optional<long double> TryParseReal(std::string_view text, std::string_view decimalSeparator) {
  std::size_t at = SkipBlanks(text, 0);
  // Blanks and then digits alone, as in the position fields of nearly every station record: the
  // value the steps below give, without them: 75 instead of 123 instructions a call (callgrind,
  // layout 31).
  if (at < text.size() && text.size() - at <= 18) {
    std::uint64_t whole = 0;
    std::size_t digit = at;
    for (; digit < text.size() && IsDigit(text[digit]); ++digit)
      whole = whole * 10 + static_cast<std::uint64_t>(text[digit] - '0');
    if (digit == text.size()) return static_cast<long double>(whole);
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
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negativeExponent = text[at++] == '-';
    }
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      // Far past any representable value; saturate rather than overflow.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[at] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  at = SkipBlanks(text, at);
  if (at != text.size()) return std::nullopt;

  long double value = 0.0L;
  if (digits.Count > 0) {
    const std::int64_t scale = exponent - fractionDigits;
    if (digits.Count <= 18 && scale >= -MaxExactPower && scale <= MaxExactPower) {
      // Both operands are exact, so the one operation rounds once, to nearest.
      const auto mantissa = static_cast<long double>(digits.Value);
      value = scale < 0 ? mantissa / ExactPowerOfTen(static_cast<int>(-scale))
                        : mantissa * ExactPowerOfTen(static_cast<int>(scale));
    } else {
      // The C library rounds a long digit string correctly; no decimal point in it, so its
      // locale plays no part.
      std::string all(text.substr(integerAt, integerEnd - integerAt));
      if (fractionDigits > 0) {
        all.append(text.substr(fractionEnd - static_cast<std::size_t>(fractionDigits),
                               static_cast<std::size_t>(fractionDigits)));
      }
      const std::string exact = all + "e" + std::to_string(scale);
      value = std::strtold(exact.c_str(), nullptr);
      if (std::isinf(value)) return std::nullopt;
    }
  }
  return negative ? -value : value;
}

long double ParseReal(std::string_view text, std::string_view decimalSeparator) {
  if (const auto value = TryParseReal(text, decimalSeparator)) return *value;
  throw TConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace sondrix
