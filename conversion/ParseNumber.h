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

// Blanks, sign, digits, the decimal separator and digits, an exponent, blanks. Computed in the
// 64-bit-significand extended format, correctly rounded. Raises TConversionError otherwise,
// also when the value overflows.
long double ParseReal(std::string_view text, std::string_view decimalSeparator);
std::optional<long double> TryParseReal(std::string_view text, std::string_view decimalSeparator);

}  // namespace sondrix
