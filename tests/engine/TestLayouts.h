#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/odv/OdvSheetOutput.h"
#include "layouts/PositionFields.h"
#include "layouts/StationLayout.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix::test {

// A made-up layout of the run's tests: station records "HEA" with a count in columns 5-6 and a
// position of digits, data records "row" with one value in column 4 (cut as read).
inline constexpr TColumn HeadColumns[] = {{"Value", "u", {4, 1, 0}}};
inline constexpr std::string_view HeadBlanks[] = {" "};
inline constexpr TLayoutDescription HeadDescription{
    .Name = "HEAD",
    .TypeCode = {"type code", 1, 3},
    .StationCode = "HEA",
    .DataCode = "row",
    .Count = {"record count", 5, 2},
    .Longitude = PositionFields(LongitudeNames, {12, 3}, {15, 2}, 17, TMinutesUnit::WholeMinutes),
    .Latitude = PositionFields(LatitudeNames, {7, 2}, {9, 2}, 11, TMinutesUnit::WholeMinutes),
    .Columns = HeadColumns,
    .BlankPatterns = HeadBlanks,
};

// Its station record announcing `rows` data records "row".
inline std::string Head(int rows) {
  const std::string count = std::to_string(rows);
  return "HEAD" + std::string(2 - count.size(), ' ') + count + "0000N00000E";
}
// Its sheet: the header, then a row for every data record "row".
inline std::string HeadSheet(int rows) {
  std::string sheet = SheetHeader(HeadDescription) + "\r\n";
  for (int i = 0; i < rows; ++i)
    sheet += "-\t-\tB\t//\t:\t0\t0\t\t\t1\r\n";
  return sheet;
}

// The layout, whose first-line test raises for a first line "THROW": a program fault before the
// walk. Data records "no memory" and "broken" fail the walk in ways that are not the source's.
class THeadLayout final : public TStationLayout {
 public:
  THeadLayout() : TStationLayout(HeadDescription) {}

  bool IsStationRecord(std::string_view line) const override {
    if (line == "THROW") throw std::logic_error("first-line test failed");
    return Described.IsStationRecord(line);
  }
  bool IsDataRecord(std::string_view line) const override { return Described.IsDataRecord(line); }
  TFieldFailure DecodeStation(std::string_view line, std::string_view decimalSeparator,
                              TStationRecord& station) const override {
    return Described.DecodeStation(line, decimalSeparator, station);
  }
  TFieldFailure DecodeLevel(std::string_view line, TLevelRecord& level) const override {
    if (line == "no memory") throw std::bad_alloc();
    if (line == "broken") throw std::logic_error("a cell past the row");
    return Described.DecodeLevel(line, level);
  }

 private:
  TDescribedLayout<HeadDescription> Described;
};

// A catalog of the made-up layout twice, at the indexes of the two real layouts, so that the run
// reports in each one's words.
class THeadCatalog {
 public:
  const TLayoutCatalog& Catalog() const { return Layouts; }

 private:
  THeadLayout Layout;
  TLayoutEntry Entries[2] = {{&Layout}, {&Layout}};
  TLayoutCatalog Layouts{Entries};
};

}  // namespace sondrix::test
