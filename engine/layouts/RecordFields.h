#pragma once

#include <cstdint>
#include <string_view>

#include "core/Records.h"
#include "numbers/Coordinates.h"
#include "numbers/FieldSpec.h"
#include "sondrix/LayoutDescription.h"

namespace sondrix {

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
