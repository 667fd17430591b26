#pragma once

#include <cstddef>
#include <string_view>

#include "FieldSpec.h"

namespace sondrix {

enum class TFieldNumberKind {
  Number,
  Empty,    // no digit at all: blanks, or a lone sign or point
  Invalid,  // anything else: a blank after a digit, a letter, two signs, two points
};

struct TFieldNumber {
  TFieldNumberKind Kind = TFieldNumberKind::Empty;
  double Value = 0.0;
};

// Wider fields are not numbers.
inline constexpr std::size_t MaxFieldNumberWidth = 64;

// The number a fixed-column field stands for, read as Fortran's Fw.d reads it: blanks before the
// first digit count as nothing, a sign may stand anywhere before the first digit, and the point
// is implied `spec.Decimals` digits from the field's right end unless the field holds one of its
// own. A field that the line cuts short counts as padded with blanks, so digits in it make it
// Invalid. The value is the decimal number correctly rounded to a double.
TFieldNumber ReadFieldNumber(std::string_view field, const TFieldSpec& spec);

}  // namespace sondrix
