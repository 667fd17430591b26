#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers/FieldSpec.h"

namespace sondrix {

enum class TFieldNumberKind {
  Number,
  Empty,    // no digit at all: blanks, or a lone sign or point
  Invalid,  // anything else: a letter, two signs, two points, a sign after a digit
};

// Why a number is one that Fortran's two blank modes read differently: blanks counted as zeros
// give it, blanks left out would give another.
enum class TFieldNote : std::uint8_t {
  None,
  BlanksAfterDigits,  // a blank after a digit
  CutShort,           // the line ends inside the field, after a digit
};

struct TFieldNumber {
  TFieldNumberKind Kind = TFieldNumberKind::Empty;
  double Value = 0.0;
  TFieldNote Note = TFieldNote::None;
};

// Wider fields are not numbers.
inline constexpr std::size_t MaxFieldNumberWidth = 64;

// The number a fixed-column field stands for: the number its sheet cell shows. Blanks before the
// first digit count as nothing, a sign may stand anywhere before the first digit, every blank
// after the first digit is a zero (a Fortran BZ read), and the point is implied `spec.Decimals`
// digits from the field's right end unless the field holds one of its own. A field the line cuts
// short is its text with the point where the sheet puts it: after the first Length - Decimals
// characters, or at its end when it is shorter. The value is the decimal number correctly
// rounded to a double; Note tells a number that blanks left out would make another.
TFieldNumber ReadFieldNumber(std::string_view field, const TFieldSpec& spec);

}  // namespace sondrix
