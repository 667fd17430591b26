#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sondrix {

// Blanks, an optional sign, then decimal digits or a hexadecimal number ("$", "x", "X", "0x",
// "0X" prefixes) fitting 32 bits, and nothing after. Raises TConversionError otherwise.
std::int32_t ParseInteger(std::string_view text);
std::optional<std::int32_t> TryParseInteger(std::string_view text);

// Blanks, sign, digits, the decimal separator and digits, an exponent, blanks. Computed in the
// 64-bit-significand extended format, correctly rounded. Raises TConversionError otherwise,
// also when the value overflows.
long double ParseReal(std::string_view text, std::string_view decimalSeparator);
std::optional<long double> TryParseReal(std::string_view text, std::string_view decimalSeparator);

}  // namespace sondrix
