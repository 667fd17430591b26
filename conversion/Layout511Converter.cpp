#include "Layout511Converter.h"

#include <utility>

#include "ConversionError.h"
#include "Coordinates.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"

namespace sondrix {

namespace {

constexpr std::string_view StationType = "511";
constexpr std::string_view DataType = "512";
constexpr std::size_t DataRecordLength = 76;
constexpr int CenturyPivot = 50;

// Short data records are brought to full width with blanks, so every field is cut whole.
using TDataCells =
    TCellCutter<Layout511Fields, Layout511BlankPatterns, TShortRecords::PadWithBlanks>;
static_assert(TDataCells::RecordWidth == DataRecordLength);

std::string_view TypeCode(std::string_view line) {
  return ColumnText(line, 6, 3);
}

}  // namespace

TLayout511Converter::TLayout511Converter(std::string decimalSeparator)
    : TStationLayoutConverter(Layout.Header), DecimalSeparator(std::move(decimalSeparator)) {}

bool TLayout511Converter::IsStationRecord(std::string_view line) {
  return TypeCode(line) == StationType;
}

void TLayout511Converter::BuildCruiseLabel(std::string_view firstLine,
                                           std::string& cruiseLabel) const {
  cruiseLabel += ColumnText(firstLine, 11, 4);
  cruiseLabel += '-';
  cruiseLabel += ColumnText(firstLine, 33, 4);
  cruiseLabel += '\t';
}

std::int64_t TLayout511Converter::ReadStation(std::string_view line, std::string& stationPart) {
  if (!IsStationRecord(line)) throw TConversionError("station record expected");
  // The count includes the station record itself.
  const std::int64_t dataRecords = std::int64_t{ParseInteger(ColumnText(line, 9, 2))} - 1;

  // The two year characters are copied as they stand, never rebuilt from the integer.
  const std::string_view year = ColumnText(line, 33, 2);
  const std::string_view century = ParseInteger(year) >= CenturyPivot ? "19" : "20";

  stationPart.clear();
  stationPart += ColumnText(line, 17, 3);
  stationPart += '-';
  stationPart += ColumnText(line, 20, 2);
  stationPart += "\tB\t";
  stationPart += ColumnText(line, 35, 2);
  stationPart += '/';
  stationPart += ColumnText(line, 37, 2);
  stationPart += '/';
  stationPart += century;
  stationPart += year;
  stationPart += '\t';
  stationPart += ColumnText(line, 39, 2);
  stationPart += ':';
  stationPart += ColumnText(line, 41, 2);
  stationPart += '\t';

  stationPart +=
      PositionText(ColumnText(line, 27, 3), ColumnText(line, 30, 2), TMinutesUnit::WholeMinutes,
                   ColumnText(line, 32, 1), 'W', DecimalSeparator);
  stationPart += '\t';
  stationPart +=
      PositionText(ColumnText(line, 22, 2), ColumnText(line, 24, 2), TMinutesUnit::WholeMinutes,
                   ColumnText(line, 26, 1), 'S', DecimalSeparator);
  stationPart += '\t';

  stationPart += ColumnText(line, 49, 4);
  return dataRecords;
}

void TLayout511Converter::ConvertDataRecord(std::string_view line, std::string_view cruiseLabel,
                                            std::string_view stationPart, TOdvSheetWriter& writer) {
  if (TypeCode(line) != DataType) throw TConversionError("data record expected");
  writer.WriteRow<TDataCells>(cruiseLabel, stationPart, line);
}

}  // namespace sondrix
