#include "Layout31Converter.h"

#include <cstdint>
#include <utility>

#include "Coordinates.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"

namespace sondrix {

// This file has the shape of layout 511's on purpose: the walk they share lives in
// TStationLayoutConverter, and what stays here is this layout's own columns and rules.

namespace {

constexpr std::string_view StationType = "31";
constexpr std::string_view DataType = "32";

// Fields are cut from the record as read: a short record gives short fields, never blanks.
using TDataCells = TCellCutter<Layout31Fields, Layout31BlankPatterns, TShortRecords::CutAsRead>;
// The walk keeps only the first StationLayoutColumns bytes of a line: enough for the data records
// (and the station records, which end before column 60).
static_assert(TDataCells::RecordWidth < StationLayoutColumns);

constexpr TRecordField TypeCodeField{"type code", 1, 2};
constexpr TRecordField CountField{"record count", 5, 4};
constexpr TPositionFields Longitude{"longitude",
                                    {"longitude degrees", 26, 3},
                                    {"longitude minutes", 29, 3},
                                    {"longitude hemisphere", 32, 1},
                                    TMinutesUnit::TenthsOfMinutes,
                                    'W'};
constexpr TPositionFields Latitude{"latitude",
                                   {"latitude degrees", 20, 2},
                                   {"latitude minutes", 22, 3},
                                   {"latitude hemisphere", 25, 1},
                                   TMinutesUnit::TenthsOfMinutes,
                                   'S'};

std::string_view TypeCode(std::string_view line) {
  return TypeCodeField.Text(line);
}

}  // namespace

TLayout31Converter::TLayout31Converter(std::string decimalSeparator)
    : TStationLayoutConverter(Layout.Header, std::move(decimalSeparator),
                              TDataCells::MaxRowRestSize) {}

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

std::int64_t TLayout31Converter::ReadStation(std::string_view line,
                                             TPieceWriter& stationPart) const {
  RequireTypeCode(line, TypeCodeField, StationType);
  // Unlike layout 511, the count is that of the data records alone.
  const std::int64_t dataRecords = IntegerField(line, CountField);

  // Columns and depth: 32 bytes at most.
  stationPart.PutColumns<15, 3>(line);
  stationPart.Put('-');
  stationPart.PutColumns<18, 2>(line);
  stationPart.Put("\tB\t");
  stationPart.PutColumns<37, 2>(line);
  stationPart.Put('/');
  stationPart.PutColumns<39, 2>(line);
  stationPart.Put('/');
  stationPart.PutColumns<33, 4>(line);
  stationPart.Put('\t');
  stationPart.PutColumns<41, 2>(line);
  stationPart.Put(':');
  stationPart.PutColumns<43, 2>(line);
  stationPart.Put('\t');

  // West longitudes are negated like south latitudes: the column holds degrees east.
  stationPart.PutPosition(line, Longitude, DecimalSeparator());
  stationPart.Put('\t');
  stationPart.PutPosition(line, Latitude, DecimalSeparator());
  stationPart.Put('\t');
  stationPart.PutColumns<53, 4>(line);
  return dataRecords;
}

bool TLayout31Converter::StartsStation(std::string_view line) const {
  return IsStationRecord(line) && TryParseInteger(CountField.Text(line)).has_value();
}

void TLayout31Converter::RequireDataRecord(std::string_view line) {
  RequireTypeCode(line, TypeCodeField, DataType);
}

char* TLayout31Converter::PutDataRow(std::string_view line, std::string_view rowStart,
                                     char* out) const {
  RequireDataRecord(line);
  return TDataCells::PutRow(rowStart, line, out);
}

TStationLayoutConverter::TRowBatch TLayout31Converter::PutDataRows(TSourceText& source,
                                                                   std::int64_t count,
                                                                   std::string_view rowStart,
                                                                   char* out,
                                                                   const char* outEnd) const {
  return PutDataRowsWith<TDataCells>(
      source, count, rowStart, out, outEnd,
      [](std::string_view line) { return TypeCodeField.Text(line) == DataType; });
}

}  // namespace sondrix
