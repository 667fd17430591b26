#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FieldSpec.h"
#include "LayoutConverter.h"

namespace sondrix {

// Output order; entries 10 and 16 both read columns 74-76.
inline constexpr TFieldSpec Layout511Fields[17] = {
    {15, 4, 0}, {19, 4, 2}, {23, 5, 3}, {35, 4, 0}, {39, 3, 2}, {42, 3, 2},
    {45, 3, 2}, {48, 3, 2}, {51, 3, 0}, {74, 3, 0}, {54, 3, 2}, {57, 4, 2},
    {67, 4, 0}, {61, 3, 1}, {71, 3, 2}, {74, 3, 0}, {64, 3, 2}};

inline constexpr std::string_view Layout511BlankPatterns[] = {"   ", "    ", "     "};

// Station records "511" in columns 6-8 announcing count - 1 data records "512", each brought to
// 76 characters before its 17 fields are cut.
class TLayout511Converter final : public TLayoutConverter {
 public:
  explicit TLayout511Converter(std::string decimalSeparator);

  bool AcceptsFirstLine(std::string_view firstLine) const override;
  void Start(std::string_view firstLine, TSourceText& source, TOdvSheetWriter& writer,
             TConversionHost& host) override;
  void Walk(TSourceText& source, TOdvSheetWriter& writer, TConversionHost& host) override;

 private:
  // Checks the station record, rebuilds the station part and returns the number of data records.
  std::int64_t ReadStation(std::string_view line);
  // Longitude or latitude: the number text and a TAB onto the station part.
  void ConvertDataRecord(std::string_view line, TOdvSheetWriter& writer);

  std::string DecimalSeparator;
  std::string CruiseLabel;
  std::string StationPart;
  std::string Record;  // a short data record brought to full width
};

}  // namespace sondrix
