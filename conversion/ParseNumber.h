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

// Blanks, sign, digits, the decimal separator and digits, an exponent, blanks. Computed in the
// 64-bit-significand extended format, correctly rounded. Raises TConversionError otherwise,
// also when the value overflows.
long double ParseReal(std::string_view text, std::string_view decimalSeparator);
std::optional<long double> TryParseReal(std::string_view text, std::string_view decimalSeparator);

}  // namespace sondrix
