#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Records.h"
#include "numbers/ParseNumber.h"
#include "sondrix/LayoutDescription.h"

namespace sondrix {

// degrees + minutes / 60 (minutes first scaled by the real nearest to 0.1 for tenths), each step
// rounded to a real (ParseNumber.h), the sum then to a double. Raises TConversionError when the
// sum or the double overflows.
double DecimalDegrees(const TReal& degrees, const TReal& minutes, TMinutesUnit unit);

// The value rounded to a whole number n of thousandths, ties to even; n / 1000 is rounded to a
// real, then to a double. Raises TConversionError for NaN, infinities and values whose
// thousandths do not fit 64 bits.
double RoundToThousandths(double value);

// The general number format with 15 significant digits and the user's decimal separator:
// 44.5, -179.983, 12, 0.002, 0 (never "-0"). Magnitudes from 1e15 and below 1e-4 take an
// exponent form, 1E15 or -1,5E-5, which no coordinate reaches.
std::string NumberText(double value, std::string_view decimalSeparator);

// The whole number of thousandths of the position of digit fields `degrees` and `minutes`, both
// below 10^6: what the rounded steps of PositionText give, in a few integer operations.
std::int64_t DigitPositionThousandths(std::uint32_t degrees, std::uint32_t minutes,
                                      TMinutesUnit unit);

// n / 1000 as PositionText writes it: "0" for 0, otherwise the sign, the whole part, and the
// thousandths without their trailing zeros after the separator. `out` has room for
// MaxPositionTextSize bytes; returns the end, and may write up to 4 bytes past it.
char* PutThousandths(char* out, std::int64_t n, std::string_view decimalSeparator);

// True when a hemisphere field holds the negative letter (upper case: "W", "S") in either case.
bool IsNegativeHemisphere(std::string_view field, char negativeLetter);

// The position that PositionText writes for the parsed fields, sign applied: a whole number of
// thousandths for fields up to 10^9, else the value of the steps; nothing where they fail (an
// overflow, thousandths beyond 64 bits).
std::optional<TPosition> PositionOf(const TReal& degrees, const TReal& minutes, TMinutesUnit unit,
                                    bool negative);

// The position as the sheet writes it: PutThousandths of its thousandths, or NumberText of its
// value. `out` has room for MaxPositionTextSize bytes; returns the end, and may write up to 4
// bytes past it.
char* PutPosition(char* out, const TPosition& position, std::string_view decimalSeparator);

// The most that PutPositionText writes: NumberText's longest text, -1.23456789012345E-308, with
// room to spare.
inline std::size_t MaxPositionTextSize(std::string_view decimalSeparator) {
  return 32 + decimalSeparator.size();
}

// PositionText (below) written at `out`, which has room for MaxPositionTextSize bytes; returns the
// end.
char* PutPositionText(char* out, std::string_view degreesField, std::string_view minutesField,
                      TMinutesUnit unit, std::string_view hemisphereField, char negativeLetter,
                      std::string_view decimalSeparator);

// A station record's position as both layouts write it: the minutes field, then the degrees
// field parsed with ParseReal, DecimalDegrees, RoundToThousandths, multiplied by -1 when the
// hemisphere field holds the negative letter (an upper-case letter: "W", "S") in either case, then
// NumberText. Raises TConversionError when a field is not a number.
std::string PositionText(std::string_view degreesField, std::string_view minutesField,
                         TMinutesUnit unit, std::string_view hemisphereField, char negativeLetter,
                         std::string_view decimalSeparator);

}  // namespace sondrix
