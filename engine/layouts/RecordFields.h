#pragma once

#include <cstdint>
#include <string_view>

#include "core/Records.h"
#include "numbers/Coordinates.h"
#include "numbers/FieldSpec.h"

namespace sondrix {

// A column range of a record, named for the failures that point at it.
struct TRecordField {
  std::string_view Name;
  std::int32_t StartColumn = 0;
  std::int32_t Width = 0;

  constexpr std::string_view Text(std::string_view line) const {
    return ColumnText(line, StartColumn, Width);
  }
  constexpr std::int32_t EndColumn() const { return StartColumn + Width - 1; }
};

// The three fields of a position and how they combine.
struct TPositionFields {
  std::string_view Name;  // "latitude", for a failure of the arithmetic, blamed on both numbers
  TRecordField Degrees;
  TRecordField Minutes;
  TRecordField Hemisphere;
  TMinutesUnit Unit = TMinutesUnit::WholeMinutes;
  char NegativeLetter = 'S';
};

TFieldFailure WrongTypeCode(std::string_view line, const TRecordField& field,
                            std::string_view code);

// No failure when the field holds exactly `code`. Inline: every record is tested.
inline TFieldFailure RequireTypeCode(std::string_view line, const TRecordField& field,
                                     std::string_view code) {
  if (field.Text(line) == code) [[likely]]
    return {};
  return WrongTypeCode(line, field, code);
}

// ParseInteger of the field into `value`; NotAnInteger where ParseInteger fails.
TFieldFailure IntegerField(std::string_view line, const TRecordField& field, std::int32_t& value);

// The position of the fields into `position`, as PositionText computes it with the decimal
// separator that the fields' numbers are read with; NotANumber for the field that is no number
// (minutes first, then degrees), OutOfRange for numbers that make no position.
TFieldFailure DecodePosition(std::string_view line, const TPositionFields& fields,
                             std::string_view decimalSeparator, TPosition& position);

}  // namespace sondrix
