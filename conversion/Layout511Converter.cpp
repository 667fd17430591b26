#include "Layout511Converter.h"

#include <utility>

#include "ConversionError.h"
#include "ConversionHost.h"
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

std::string_view TypeCode(std::string_view line) {
  return ColumnText(line, 6, 3);
}

}  // namespace

TLayout511Converter::TLayout511Converter(std::string decimalSeparator)
    : DecimalSeparator(std::move(decimalSeparator)) {}

bool TLayout511Converter::AcceptsFirstLine(std::string_view firstLine) const {
  return TypeCode(firstLine) == StationType;
}

void TLayout511Converter::Start(std::string_view firstLine, TSourceText& source,
                                TOdvSheetWriter& writer, TConversionHost& host) {
  writer.WriteHeader(Layout511Header);
  host.SetProgressVisible(true);
  CruiseLabel.clear();
  CruiseLabel += ColumnText(firstLine, 11, 4);
  CruiseLabel += '-';
  CruiseLabel += ColumnText(firstLine, 33, 4);
  CruiseLabel += '\t';
  source.Rewind();
}

void TLayout511Converter::Walk(TSourceText& source, TOdvSheetWriter& writer,
                               TConversionHost& host) {
  while (!source.AtEnd()) {
    const std::int64_t dataRecords = ReadStation(source.ReadLine());
    for (std::int64_t i = 0; i < dataRecords; ++i) {
      ConvertDataRecord(source.ReadLine(), writer);
      host.StepProgress();
    }
  }
}

std::int64_t TLayout511Converter::ReadStation(std::string_view line) {
  if (TypeCode(line) != StationType) throw TConversionError("station record expected");
  // The count includes the station record itself.
  const std::int64_t dataRecords = std::int64_t{ParseInteger(ColumnText(line, 9, 2))} - 1;

  // The two year characters are copied as they stand, never rebuilt from the integer.
  const std::string_view year = ColumnText(line, 33, 2);
  const std::string_view century = ParseInteger(year) >= CenturyPivot ? "19" : "20";

  StationPart.clear();
  StationPart += ColumnText(line, 17, 3);
  StationPart += '-';
  StationPart += ColumnText(line, 20, 2);
  StationPart += "\tB\t";
  StationPart += ColumnText(line, 35, 2);
  StationPart += '/';
  StationPart += ColumnText(line, 37, 2);
  StationPart += '/';
  StationPart += century;
  StationPart += year;
  StationPart += '\t';
  StationPart += ColumnText(line, 39, 2);
  StationPart += ':';
  StationPart += ColumnText(line, 41, 2);
  StationPart += '\t';

  StationPart +=
      PositionText(ColumnText(line, 27, 3), ColumnText(line, 30, 2), TMinutesUnit::WholeMinutes,
                   ColumnText(line, 32, 1), 'W', DecimalSeparator);
  StationPart += '\t';
  StationPart +=
      PositionText(ColumnText(line, 22, 2), ColumnText(line, 24, 2), TMinutesUnit::WholeMinutes,
                   ColumnText(line, 26, 1), 'S', DecimalSeparator);
  StationPart += '\t';

  StationPart += ColumnText(line, 49, 4);
  return dataRecords;
}

void TLayout511Converter::ConvertDataRecord(std::string_view line, TOdvSheetWriter& writer) {
  if (TypeCode(line) != DataType) throw TConversionError("data record expected");
  // Short records are brought to full width so every field is cut whole; the copy goes into a
  // buffer that keeps its capacity from record to record.
  std::string_view record = line;
  if (line.size() < DataRecordLength) {
    Record.assign(line);
    Record.resize(DataRecordLength, ' ');
    record = Record;
  }
  writer.WriteRow(CruiseLabel, StationPart, record, Layout511Fields, Layout511BlankPatterns);
}

}  // namespace sondrix
