#include "LayoutConverter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "ConversionError.h"
#include "ConversionHost.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"

namespace sondrix {

void ThrowWrongTypeCode(std::string_view line, const TRecordField& field, std::string_view code) {
  throw TFieldError(TFieldFault::WrongTypeCode, field.Name, field.StartColumn, field.Width,
                    field.Text(line), code);
}

namespace {

// BlankDigitsValue of the field, when the line holds all of it and the 8 bytes that end with it;
// NotBlankDigits otherwise.
std::uint32_t BlankDigitsField(std::string_view line, const TRecordField& field) {
  const std::int64_t end = std::int64_t{field.StartColumn} - 1 + field.Width;
  if (field.StartColumn < 1 || field.Width < 1 || field.Width > 8 || end < 8 ||
      end > static_cast<std::int64_t>(line.size())) {
    return NotBlankDigits;
  }
  std::uint64_t lastEight;
  std::memcpy(&lastEight, line.data() + (end - 8), sizeof lastEight);
  return BlankDigitsValue(lastEight, static_cast<std::size_t>(field.Width));
}

}  // namespace

std::int32_t IntegerField(std::string_view line, const TRecordField& field) {
  // Fields of eight digits at most: below 2^31.
  if (const std::uint32_t value = BlankDigitsField(line, field); value != NotBlankDigits)
    return static_cast<std::int32_t>(value);
  const std::string_view text = field.Text(line);
  if (const auto value = TryParseInteger(text)) return *value;
  throw TFieldError(TFieldFault::NotAnInteger, field.Name, field.StartColumn, field.Width, text);
}

void TPieceWriter::PutPosition(std::string_view line, const TPositionFields& fields,
                               std::string_view decimalSeparator) {
  // Digit fields, as in nearly every station record, straight to the thousandths.
  constexpr std::uint32_t DigitLimit = 1'000'000;
  const std::uint32_t degreeDigits = BlankDigitsField(line, fields.Degrees);
  const std::uint32_t minuteDigits = BlankDigitsField(line, fields.Minutes);
  // NotBlankDigits is above the limit too.
  if (degreeDigits < DigitLimit && minuteDigits < DigitLimit) {
    const std::int64_t n = DigitPositionThousandths(degreeDigits, minuteDigits, fields.Unit);
    // The hemisphere letter, 0 when the line ends before it, and the sign applied without
    // branches: hemispheres change from station to station, and a station record may end before
    // its letter.
    assert(fields.Hemisphere.Width == 1 && fields.Hemisphere.StartColumn >= 1);
    const auto column = static_cast<std::size_t>(fields.Hemisphere.StartColumn - 1);
    const char letter = static_cast<char>(line[std::min(column, line.size() - 1)] &
                                          -static_cast<int>(column < line.size()));
    const std::int64_t negative =
        IsNegativeHemisphere(std::string_view(&letter, 1), fields.NegativeLetter) ? 1 : 0;
    End = PutThousandths(End, (n ^ -negative) + negative, decimalSeparator);
    return;
  }
  const std::string_view degrees = fields.Degrees.Text(line);
  const std::string_view minutes = fields.Minutes.Text(line);
  try {
    End = PutPositionText(End, degrees, minutes, fields.Unit, fields.Hemisphere.Text(line),
                          fields.NegativeLetter, decimalSeparator);
  } catch (const TConversionError&) {
    // Only now find out which field it was, in the order PositionText reads them.
    for (const TRecordField* field : {&fields.Minutes, &fields.Degrees}) {
      const std::string_view fieldText = field->Text(line);
      if (!TryParseReal(fieldText, decimalSeparator)) {
        throw TFieldError(TFieldFault::NotANumber, field->Name, field->StartColumn, field->Width,
                          fieldText);
      }
    }
    // Both are numbers, but not the position they make; the two fields lie side by side.
    const std::int32_t first = std::min(fields.Degrees.StartColumn, fields.Minutes.StartColumn);
    const std::int32_t last = std::max(fields.Degrees.StartColumn + fields.Degrees.Width,
                                       fields.Minutes.StartColumn + fields.Minutes.Width);
    throw TFieldError(TFieldFault::OutOfRange, fields.Name, first, last - first,
                      ColumnText(line, first, last - first));
  }
}

TStationLayoutConverter::TStationLayoutConverter(std::string_view header,
                                                 std::string decimalSeparator)
    : Header(header),
      DecimalSeparator_(std::move(decimalSeparator)),
      StationPart(std::make_unique_for_overwrite<char[]>(StationPartRoom())) {}

void TStationLayoutConverter::Start(std::string_view firstLine, TSourceText& source,
                                    TOdvSheetWriter& writer, TConversionHost& host) {
  writer.WriteHeader(Header);
  host.SetProgressVisible(true);
  std::string cruiseLabel;
  BuildCruiseLabel(firstLine, cruiseLabel);
  CruiseLabelSize = cruiseLabel.size();
  RowStart = std::make_unique_for_overwrite<char[]>(CruiseLabelSize + StationPartRoom());
  std::memcpy(RowStart.get(), cruiseLabel.data(), CruiseLabelSize);
  source.Rewind();
}

TWalkEnd TStationLayoutConverter::Walk(TSourceText& source, TOdvSheetWriter& writer,
                                       TConversionHost& host, const std::atomic<bool>& stop) {
  // Relaxed: the flag carries no data, and a row more or less before the stop is harmless.
  const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
  while (!source.AtEnd()) {
    if (stopped()) return TWalkEnd::Stopped;
    TPieceWriter stationPart(RowStart.get() + CruiseLabelSize);
    const std::int64_t dataRecords =
        ReadStation(source.ReadLineStart(StationLayoutColumns), stationPart);
    assert(stationPart.Text().size() <= StationPartRoom());
    const std::string_view rowStart(RowStart.get(), CruiseLabelSize + stationPart.Text().size());
    for (std::int64_t i = 0; i < dataRecords; ++i) {
      if (stopped()) return TWalkEnd::Stopped;
      ConvertDataRecord(source.ReadLineStart(StationLayoutColumns), rowStart, writer);
      host.StepProgress();
    }
  }
  return TWalkEnd::Completed;
}

}  // namespace sondrix
