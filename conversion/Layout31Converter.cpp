#include "Layout31Converter.h"

#include <cstdint>
#include <utility>

#include "ConversionError.h"
#include "Coordinates.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"

namespace sondrix {

namespace {

constexpr std::string_view StationType = "31";
constexpr std::string_view DataType = "32";

// Fields are cut from the record as read: a short record gives short fields, never blanks.
using TDataCells = TCellCutter<Layout31Fields, Layout31BlankPatterns, TShortRecords::CutAsRead>;

std::string_view TypeCode(std::string_view line) {
  return ColumnText(line, 1, 2);
}

}  // namespace

TLayout31Converter::TLayout31Converter(std::string decimalSeparator)
    : TStationLayoutConverter(Layout.Header), DecimalSeparator(std::move(decimalSeparator)) {}

bool TLayout31Converter::IsStationRecord(std::string_view line) {
  return TypeCode(line) == StationType;
}

void TLayout31Converter::BuildCruiseLabel(std::string_view firstLine,
                                          std::string& cruiseLabel) const {
  cruiseLabel += ColumnText(firstLine, 9, 4);
  cruiseLabel += '-';
  cruiseLabel += ColumnText(firstLine, 57, 2);
  cruiseLabel += '\t';
}

std::int64_t TLayout31Converter::ReadStation(std::string_view line, std::string& stationPart) {
  if (!IsStationRecord(line)) throw TConversionError("station record expected");
  // Unlike layout 511, the count is that of the data records alone.
  const std::int64_t dataRecords = ParseInteger(ColumnText(line, 5, 4));

  stationPart.clear();
  stationPart += ColumnText(line, 15, 3);
  stationPart += '-';
  stationPart += ColumnText(line, 18, 2);
  stationPart += "\tB\t";
  stationPart += ColumnText(line, 37, 2);
  stationPart += '/';
  stationPart += ColumnText(line, 39, 2);
  stationPart += '/';
  stationPart += ColumnText(line, 33, 4);
  stationPart += '\t';
  stationPart += ColumnText(line, 41, 2);
  stationPart += ':';
  stationPart += ColumnText(line, 43, 2);
  stationPart += '\t';

  // West longitudes are negated like south latitudes: the column holds degrees east.
  stationPart +=
      PositionText(ColumnText(line, 26, 3), ColumnText(line, 29, 3), TMinutesUnit::TenthsOfMinutes,
                   ColumnText(line, 32, 1), 'W', DecimalSeparator);
  stationPart += '\t';
  stationPart +=
      PositionText(ColumnText(line, 20, 2), ColumnText(line, 22, 3), TMinutesUnit::TenthsOfMinutes,
                   ColumnText(line, 25, 1), 'S', DecimalSeparator);
  stationPart += '\t';

  stationPart += ColumnText(line, 53, 4);
  return dataRecords;
}

void TLayout31Converter::ConvertDataRecord(std::string_view line, std::string_view cruiseLabel,
                                           std::string_view stationPart, TOdvSheetWriter& writer) {
  if (TypeCode(line) != DataType) throw TConversionError("data record expected");
  writer.WriteRow<TDataCells>(cruiseLabel, stationPart, line);
}

}  // namespace sondrix
