#pragma once

#include <string>
#include <string_view>

namespace sondrix {

enum class TMinutesUnit { WholeMinutes, TenthsOfMinutes };

// degrees + minutes / 60 (minutes first scaled by 0.1 for tenths), in extended precision,
// stored as a double. Raises TConversionError on an invalid operation, a division by zero or
// an overflow.
double DecimalDegrees(long double degrees, long double minutes, TMinutesUnit unit);

// The value rounded to a whole number of thousandths, ties to even.
double RoundToThousandths(double value);

// The general number format with 15 significant digits and the user's decimal separator:
// 44.5, -179.983, 12, 0 (never "-0").
std::string NumberText(double value, std::string_view decimalSeparator);

}  // namespace sondrix
