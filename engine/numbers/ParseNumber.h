#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sondrix {

// Blanks, an optional sign, then decimal digits or a hexadecimal number ("$", "x", "X", "0x",
// "0X" prefixes) fitting 32 bits, and nothing after. Raises TConversionError otherwise.
std::int32_t ParseInteger(std::string_view text);
std::optional<std::int32_t> TryParseInteger(std::string_view text);

// Not a field of blanks and digits: no value such a field has.
inline constexpr std::uint32_t NotBlankDigits = 0xFFFFFFFF;

// The value of a field of `width` bytes (1 to 8) that holds blanks and then at least one decimal
// digit, and nothing else, as ParseInteger and ParseReal read it; NotBlankDigits for any other
// field. A plain number, not an optional, which the compiler returned through memory at a cost
// of a tenth of layout 31's time (perf: a store-forwarding stall).
// `lastEight` is the 8 bytes that end with the field, as they lie in memory. Branch-free: the
// leading blanks of the count and position fields vary from record to record, and the loops over
// them were branches the processor mispredicted.
std::uint32_t BlankDigitsValue(std::uint64_t lastEight, std::size_t width);

// BlankDigitsValue of a field of digits alone, NotBlankDigits for any other: the degrees and
// minutes of a position, which nearly always are such fields, read as one in a few instructions
// (layout 31 in memory 127 -> 118 million instructions on the first thread, callgrind).
inline std::uint32_t DigitsValue(std::uint64_t lastEight, std::size_t width) {
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t HighHalves = Ones * 0xF0;
  // The bytes below the field become leading zeros.
  const std::uint64_t below = width >= 8 ? 0 : ~std::uint64_t{0} >> (8 * width);
  const std::uint64_t digits = (lastEight & ~below) | (Ones * '0' & below);
  // Every byte 0x30 to 0x39: its high half is 3, and adding 6 leaves it 3. A byte that carries
  // out of itself fails the first test, whatever it does to the next.
  if (((digits & HighHalves) | (((digits + Ones * 6) & HighHalves) >> 4)) != Ones * 0x33)
    return NotBlankDigits;
  // The digits' values, the most significant in the lowest byte, combined in pairs, fours and
  // eights by multiplication.
  std::uint64_t value = ((digits & (Ones * 0x0F)) * (10 * 256 + 1)) >> 8;
  value = ((value & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  return static_cast<std::uint32_t>(
      ((value & 0x0000FFFF0000FFFF) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32);
}

// 128 bits, for exact products and quotients of significands.
__extension__ using TWideBits = unsigned __int128;

// A real number in the binary format of 64-bit significands: Significand × 2^Exponent, the sign
// apart, held in integers so that every platform has the same value and the same roundings. A
// nonzero significand has its top bit set; a zero one has the exponent 0. Values are finite, at
// most (2 - 2^-63) × 2^16383, and below 2^-16382 they keep only the bits from 2^-16445 on.
struct TReal {
  bool Negative = false;
  std::uint64_t Significand = 0;
  std::int32_t Exponent = 0;

  bool operator==(const TReal&) const = default;
  bool IsZero() const { return Significand == 0; }
};

// The whole number as a real, exactly.
TReal RealOf(std::uint64_t whole, bool negative = false);

// Where a rounding to nearest, ties to even, keeps its bits: `Precision` significant bits, none
// below 2^LeastExponent, and a result below 2^(MaxExponent + 1).
struct TRoundingFormat {
  int Precision;
  std::int32_t LeastExponent;
  std::int32_t MaxExponent;
};
inline constexpr TRoundingFormat RealFormat{64, -16445, 16383};
inline constexpr TRoundingFormat DoubleFormat{53, -1074, 1023};

// (bits + a fraction when `inexact`) × 2^exponent rounded into `format`, the sign apart, with the
// top bit of the significand set; nothing when it overflows. `inexact` stands for nonzero bits
// below the lowest of `bits`, which must lie below the format's lowest kept bit.
std::optional<TReal> RoundReal(TWideBits bits, std::int64_t exponent, bool inexact, bool negative,
                               TRoundingFormat format = RealFormat);

// Blanks, sign, digits, the decimal separator and digits, an exponent, blanks. The value is
// rounded correctly, to nearest with ties to even, into a TReal. Raises TConversionError
// otherwise, also when the value overflows.
TReal ParseReal(std::string_view text, std::string_view decimalSeparator);
std::optional<TReal> TryParseReal(std::string_view text, std::string_view decimalSeparator);

// A real that DoubleFormat holds (as RoundReal into it gives), as that double.
double DoubleValue(const TReal& value);

// The text of a double as from_chars reads it in its general format, the whole text: an optional
// minus, digits with an optional point (a digit on either side of it), an optional exponent of
// "e" or "E", a sign and digits. The double nearest to it, ties to even; nothing for another text
// and when it overflows. For standard libraries without a from_chars of doubles.
std::optional<double> ParseDouble(std::string_view text);

}  // namespace sondrix
