#include "LayoutConverter.h"

#include <algorithm>
#include <initializer_list>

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

std::int32_t IntegerField(std::string_view line, const TRecordField& field) {
  const std::string_view text = field.Text(line);
  if (const auto value = TryParseInteger(text)) return *value;
  throw TFieldError(TFieldFault::NotAnInteger, field.Name, field.StartColumn, field.Width, text);
}

std::string PositionFieldsText(std::string_view line, const TPositionFields& fields,
                               std::string_view decimalSeparator) {
  const std::string_view degrees = fields.Degrees.Text(line);
  const std::string_view minutes = fields.Minutes.Text(line);
  try {
    return PositionText(degrees, minutes, fields.Unit, fields.Hemisphere.Text(line),
                        fields.NegativeLetter, decimalSeparator);
  } catch (const TConversionError&) {
    // Only now find out which field it was, in the order PositionText reads them.
    for (const TRecordField* field : {&fields.Minutes, &fields.Degrees}) {
      const std::string_view text = field->Text(line);
      if (!TryParseReal(text, decimalSeparator)) {
        throw TFieldError(TFieldFault::NotANumber, field->Name, field->StartColumn, field->Width,
                          text);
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

void TStationLayoutConverter::Start(std::string_view firstLine, TSourceText& source,
                                    TOdvSheetWriter& writer, TConversionHost& host) {
  writer.WriteHeader(Header);
  host.SetProgressVisible(true);
  RowStart.clear();
  BuildCruiseLabel(firstLine, RowStart);
  CruiseLabelSize = RowStart.size();
  source.Rewind();
}

TWalkEnd TStationLayoutConverter::Walk(TSourceText& source, TOdvSheetWriter& writer,
                                       TConversionHost& host, const std::atomic<bool>& stop) {
  // Relaxed: the flag carries no data, and a row more or less before the stop is harmless.
  const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
  while (!source.AtEnd()) {
    if (stopped()) return TWalkEnd::Stopped;
    RowStart.resize(CruiseLabelSize);
    const std::int64_t dataRecords =
        ReadStation(source.ReadLineStart(StationLayoutColumns), RowStart);
    for (std::int64_t i = 0; i < dataRecords; ++i) {
      if (stopped()) return TWalkEnd::Stopped;
      ConvertDataRecord(source.ReadLineStart(StationLayoutColumns), RowStart, writer);
      host.StepProgress();
    }
  }
  return TWalkEnd::Completed;
}

}  // namespace sondrix
