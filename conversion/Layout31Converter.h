#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FieldSpec.h"
#include "LayoutConverter.h"

namespace sondrix {

inline constexpr TFieldSpec Layout31Fields[3] = {{3, 5, 1}, {8, 5, 3}, {13, 5, 3}};

inline constexpr std::string_view Layout31BlankPatterns[] = {"     "};

// Station records "31" in columns 1-2 announcing count data records "32" of depth,
// temperature and salinity, cut as read.
class TLayout31Converter final : public TLayoutConverter {
 public:
  explicit TLayout31Converter(std::string decimalSeparator);

  bool AcceptsFirstLine(std::string_view firstLine) const override;
  void Start(std::string_view firstLine, TSourceText& source, TOdvSheetWriter& writer,
             TConversionHost& host) override;
  void Walk(TSourceText& source, TOdvSheetWriter& writer, TConversionHost& host) override;

 private:
  // Checks the station record, rebuilds the station part and returns the number of data records.
  std::int32_t ReadStation(std::string_view line);
  // Longitude or latitude: the number text and a TAB onto the station part.
  void ConvertDataRecord(std::string_view line, TOdvSheetWriter& writer);

  std::string DecimalSeparator;
  std::string CruiseLabel;
  std::string StationPart;
};

}  // namespace sondrix
