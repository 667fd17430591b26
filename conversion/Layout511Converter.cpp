#include "Layout511Converter.h"

#include <utility>

#include "Coordinates.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"

namespace sondrix {

// This file has the shape of layout 31's on purpose: the walk they share lives in
// TStationLayoutConverter, and what stays here is this layout's own columns and rules.

namespace {

constexpr std::string_view StationType = "511";
constexpr std::string_view DataType = "512";
constexpr std::size_t DataRecordLength = 76;
constexpr int CenturyPivot = 50;

// Short data records are brought to full width with blanks, so every field is cut whole.
using TDataCells =
    TCellCutter<Layout511Fields, Layout511BlankPatterns, TShortRecords::PadWithBlanks>;
static_assert(TDataCells::RecordWidth == DataRecordLength);
// The walk keeps only the first StationLayoutColumns bytes of a line: enough for the data records
// (and the station records, which end before column 60).
static_assert(TDataCells::RecordWidth < StationLayoutColumns);

constexpr TRecordField TypeCodeField{"type code", 6, 3};
constexpr TRecordField CountField{"record count", 9, 2};
constexpr TRecordField YearField{"year", 33, 2};
constexpr TPositionFields Longitude{"longitude",
                                    {"longitude degrees", 27, 3},
                                    {"longitude minutes", 30, 2},
                                    {"longitude hemisphere", 32, 1},
                                    TMinutesUnit::WholeMinutes,
                                    'W'};
constexpr TPositionFields Latitude{"latitude",
                                   {"latitude degrees", 22, 2},
                                   {"latitude minutes", 24, 2},
                                   {"latitude hemisphere", 26, 1},
                                   TMinutesUnit::WholeMinutes,
                                   'S'};

std::string_view TypeCode(std::string_view line) {
  return TypeCodeField.Text(line);
}

}  // namespace

TLayout511Converter::TLayout511Converter(std::string decimalSeparator)
    : TStationLayoutConverter(Layout.Header, std::move(decimalSeparator),
                              TDataCells::MaxRowRestSize) {}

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

std::int64_t TLayout511Converter::ReadStation(std::string_view line,
                                              TPieceWriter& stationPart) const {
  RequireTypeCode(line, TypeCodeField, StationType);
  // The count includes the station record itself.
  const std::int64_t dataRecords = std::int64_t{IntegerField(line, CountField)} - 1;

  // The two year characters are copied as they stand, never rebuilt from the integer.
  const std::string_view year = YearField.Text(line);
  const std::string_view century = IntegerField(line, YearField) >= CenturyPivot ? "19" : "20";

  // Columns and depth: 32 bytes at most.
  stationPart.PutColumns<17, 3>(line);
  stationPart.Put('-');
  stationPart.PutColumns<20, 2>(line);
  stationPart.Put("\tB\t");
  stationPart.PutColumns<35, 2>(line);
  stationPart.Put('/');
  stationPart.PutColumns<37, 2>(line);
  stationPart.Put('/');
  stationPart.Put(century);
  stationPart.Put(year);
  stationPart.Put('\t');
  stationPart.PutColumns<39, 2>(line);
  stationPart.Put(':');
  stationPart.PutColumns<41, 2>(line);
  stationPart.Put('\t');

  stationPart.PutPosition(line, Longitude, DecimalSeparator());
  stationPart.Put('\t');
  stationPart.PutPosition(line, Latitude, DecimalSeparator());
  stationPart.Put('\t');
  stationPart.PutColumns<49, 4>(line);
  return dataRecords;
}

bool TLayout511Converter::StartsStation(std::string_view line) const {
  return IsStationRecord(line) && TryParseInteger(CountField.Text(line)).has_value();
}

void TLayout511Converter::RequireDataRecord(std::string_view line) {
  RequireTypeCode(line, TypeCodeField, DataType);
}

char* TLayout511Converter::PutDataRow(std::string_view line, std::string_view rowStart,
                                      char* out) const {
  RequireDataRecord(line);
  return TDataCells::PutRow(rowStart, line, out);
}

TStationLayoutConverter::TRowBatch TLayout511Converter::PutDataRows(TSourceText& source,
                                                                    std::int64_t count,
                                                                    std::string_view rowStart,
                                                                    char* out,
                                                                    const char* outEnd) const {
  return PutDataRowsWith<TDataCells>(
      source, count, rowStart, out, outEnd,
      [](std::string_view line) { return TypeCodeField.Text(line) == DataType; });
}

}  // namespace sondrix
