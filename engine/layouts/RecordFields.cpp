#include "layouts/RecordFields.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "numbers/ParseNumber.h"

namespace sondrix {

TFieldFailure WrongTypeCode(std::string_view line, const TRecordField& field,
                            std::string_view code) {
  return {TFieldFault::WrongTypeCode, field.Name, field.StartColumn, field.Width,
          field.Text(line),           code};
}

namespace {

// BlankDigitsValue (or `value` of the same kind) of the field, when the line holds all of it and
// the 8 bytes that end with it; NotBlankDigits otherwise.
template <std::uint32_t (*Value)(std::uint64_t, std::size_t) = BlankDigitsValue>
std::uint32_t BlankDigitsField(std::string_view line, std::int32_t startColumn,
                               std::int32_t width) {
  const std::int64_t end = std::int64_t{startColumn} - 1 + width;
  if (startColumn < 1 || width < 1 || width > 8 || end < 8 ||
      end > static_cast<std::int64_t>(line.size())) {
    return NotBlankDigits;
  }
  std::uint64_t lastEight;
  std::memcpy(&lastEight, line.data() + (end - 8), sizeof lastEight);
  return Value(lastEight, static_cast<std::size_t>(width));
}

std::uint32_t BlankDigitsField(std::string_view line, const TRecordField& field) {
  return BlankDigitsField(line, field.StartColumn, field.Width);
}

// The degrees and the minutes of a position whose two fields lie side by side and hold digits
// alone, as one field: false for any other.
bool DigitPosition(std::string_view line, const TPositionFields& fields, std::uint32_t& degrees,
                   std::uint32_t& minutes) {
  if (fields.Minutes.StartColumn != fields.Degrees.StartColumn + fields.Degrees.Width) return false;
  const std::uint32_t both = BlankDigitsField<DigitsValue>(
      line, fields.Degrees.StartColumn, fields.Degrees.Width + fields.Minutes.Width);
  if (both == NotBlankDigits) return false;
  // Divisions by constants, which need no divide instruction.
  switch (fields.Minutes.Width) {
    case 2:
      degrees = both / 100;
      minutes = both % 100;
      return true;
    case 3:
      degrees = both / 1000;
      minutes = both % 1000;
      return true;
    default:
      return false;
  }
}

TFieldFailure NotANumber(std::string_view line, const TRecordField& field) {
  return {TFieldFault::NotANumber, field.Name, field.StartColumn, field.Width,
          field.Text(line),        {}};
}

}  // namespace

TFieldFailure IntegerField(std::string_view line, const TRecordField& field, std::int32_t& value) {
  // Fields of eight digits at most: below 2^31.
  if (const std::uint32_t digits = BlankDigitsField(line, field); digits != NotBlankDigits) {
    value = static_cast<std::int32_t>(digits);
    return {};
  }
  const std::string_view text = field.Text(line);
  if (const auto parsed = TryParseInteger(text)) {
    value = *parsed;
    return {};
  }
  return {TFieldFault::NotAnInteger, field.Name, field.StartColumn, field.Width, text, {}};
}

TFieldFailure DecodePosition(std::string_view line, const TPositionFields& fields,
                             std::string_view decimalSeparator, TPosition& position) {
  // The hemisphere letter, 0 when the line ends before it, and the sign applied without
  // branches: hemispheres change from station to station, and a station record may end before
  // its letter.
  assert(fields.Hemisphere.Width == 1 && fields.Hemisphere.StartColumn >= 1 && !line.empty());
  const auto column = static_cast<std::size_t>(fields.Hemisphere.StartColumn - 1);
  const char letter = static_cast<char>(line[std::min(column, line.size() - 1)] &
                                        -static_cast<int>(column < line.size()));
  const bool negative = IsNegativeHemisphere(std::string_view(&letter, 1), fields.NegativeLetter);

  // Digit fields, as in nearly every station record, straight to the thousandths.
  constexpr std::uint32_t DigitLimit = 1'000'000;
  std::uint32_t degreeDigits;
  std::uint32_t minuteDigits;
  if (!DigitPosition(line, fields, degreeDigits, minuteDigits)) {
    degreeDigits = BlankDigitsField(line, fields.Degrees);
    minuteDigits = BlankDigitsField(line, fields.Minutes);
  }
  // NotBlankDigits is above the limit too.
  if (degreeDigits < DigitLimit && minuteDigits < DigitLimit) {
    const std::int64_t n = DigitPositionThousandths(degreeDigits, minuteDigits, fields.Unit);
    const std::int64_t sign = negative ? 1 : 0;
    position = {true, (n ^ -sign) + sign, 0.0};
    return {};
  }

  // Minutes first, as the general steps read them.
  const auto minutes = TryParseReal(fields.Minutes.Text(line), decimalSeparator);
  if (!minutes) return NotANumber(line, fields.Minutes);
  const auto degrees = TryParseReal(fields.Degrees.Text(line), decimalSeparator);
  if (!degrees) return NotANumber(line, fields.Degrees);
  if (const auto value = PositionOf(*degrees, *minutes, fields.Unit, negative)) {
    position = *value;
    return {};
  }
  // Both are numbers, but not the position they make; the two fields lie side by side.
  const std::int32_t first = std::min(fields.Degrees.StartColumn, fields.Minutes.StartColumn);
  const std::int32_t last = std::max(fields.Degrees.StartColumn + fields.Degrees.Width,
                                     fields.Minutes.StartColumn + fields.Minutes.Width);
  return {TFieldFault::OutOfRange,
          fields.Name,
          first,
          last - first,
          ColumnText(line, first, last - first),
          {}};
}

}  // namespace sondrix
