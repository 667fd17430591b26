#include "Layout31Converter.h"

#include <cstdint>
#include <utility>

#include "ConversionError.h"
#include "ConversionHost.h"
#include "Coordinates.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"

namespace sondrix {

namespace {

constexpr std::string_view StationType = "31";
constexpr std::string_view DataType = "32";

std::string_view TypeCode(std::string_view line) {
  return ColumnText(line, 1, 2);
}

}  // namespace

TLayout31Converter::TLayout31Converter(std::string decimalSeparator)
    : DecimalSeparator(std::move(decimalSeparator)) {}

bool TLayout31Converter::AcceptsFirstLine(std::string_view firstLine) const {
  return TypeCode(firstLine) == StationType;
}

void TLayout31Converter::Start(std::string_view firstLine, TSourceText& source,
                               TOdvSheetWriter& writer, TConversionHost& host) {
  writer.WriteHeader(Layout31Header);
  host.SetProgressVisible(true);
  CruiseLabel.clear();
  CruiseLabel += ColumnText(firstLine, 9, 4);
  CruiseLabel += '-';
  CruiseLabel += ColumnText(firstLine, 57, 2);
  CruiseLabel += '\t';
  source.Rewind();
}

void TLayout31Converter::Walk(TSourceText& source, TOdvSheetWriter& writer, TConversionHost& host) {
  while (!source.AtEnd()) {
    const std::int32_t dataRecords = ReadStation(source.ReadLine());
    for (std::int32_t i = 0; i < dataRecords; ++i) {
      ConvertDataRecord(source.ReadLine(), writer);
      host.StepProgress();
    }
  }
}

std::int32_t TLayout31Converter::ReadStation(std::string_view line) {
  if (TypeCode(line) != StationType) throw TConversionError("station record expected");
  // Unlike layout 511, the count is that of the data records alone.
  const std::int32_t dataRecords = ParseInteger(ColumnText(line, 5, 4));

  StationPart.clear();
  StationPart += ColumnText(line, 15, 3);
  StationPart += '-';
  StationPart += ColumnText(line, 18, 2);
  StationPart += "\tB\t";
  StationPart += ColumnText(line, 37, 2);
  StationPart += '/';
  StationPart += ColumnText(line, 39, 2);
  StationPart += '/';
  StationPart += ColumnText(line, 33, 4);
  StationPart += '\t';
  StationPart += ColumnText(line, 41, 2);
  StationPart += ':';
  StationPart += ColumnText(line, 43, 2);
  StationPart += '\t';

  // West longitudes are negated like south latitudes: the column holds degrees east.
  StationPart +=
      PositionText(ColumnText(line, 26, 3), ColumnText(line, 29, 3), TMinutesUnit::TenthsOfMinutes,
                   ColumnText(line, 32, 1), 'W', DecimalSeparator);
  StationPart += '\t';
  StationPart +=
      PositionText(ColumnText(line, 20, 2), ColumnText(line, 22, 3), TMinutesUnit::TenthsOfMinutes,
                   ColumnText(line, 25, 1), 'S', DecimalSeparator);
  StationPart += '\t';

  StationPart += ColumnText(line, 53, 4);
  return dataRecords;
}

void TLayout31Converter::ConvertDataRecord(std::string_view line, TOdvSheetWriter& writer) {
  if (TypeCode(line) != DataType) throw TConversionError("data record expected");
  // Fields are cut from the record as read: a short record gives short fields, never blanks.
  writer.WriteRow(CruiseLabel, StationPart, line, Layout31Fields, Layout31BlankPatterns);
}

}  // namespace sondrix
