#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FieldSpec.h"
#include "LayoutConverter.h"

namespace sondrix {

inline constexpr TFieldSpec Layout31Fields[3] = {{3, 5, 1}, {8, 5, 3}, {13, 5, 3}};

inline constexpr std::string_view Layout31BlankPatterns[] = {"     "};

// The first 14 columns of the layout-511 header.
inline constexpr std::string_view Layout31Header =
    "Cruise\tStation\tType\tmon/day/yr\thh:mm\tLongitude [degrees_east]\tLatitude "
    "[degrees_north]\tBot. Depth [m]\tDepth [m]\tQF\tTemperature [C]\tQF\tSalinity "
    "[promille]\tQF";

// Station records "31" in columns 1-2 announcing count data records "32" of depth,
// temperature and salinity, cut as read.
// Declared as layout 511's converter is: both fill in the same hooks of the shared walk.
class TLayout31Converter final : public TStationLayoutConverter {
 public:
  static constexpr TLayoutDescription Layout{"31", Layout31Header};

  // The first-line rule, which detection uses too.
  static bool IsStationRecord(std::string_view line);

  explicit TLayout31Converter(std::string decimalSeparator);

  bool AcceptsFirstLine(std::string_view firstLine) const override {
    return IsStationRecord(firstLine);
  }
  void CheckDataRecord(std::string_view line) const override { RequireDataRecord(line); }
  bool StartsStation(std::string_view line) const override;

 private:
  // The data-record test, the same for converting and checking.
  static void RequireDataRecord(std::string_view line);
  void BuildCruiseLabel(std::string_view firstLine, std::string& cruiseLabel) const override;
  std::int64_t ReadStation(std::string_view line, TPieceWriter& stationPart) const override;
  char* PutDataRow(std::string_view line, std::string_view rowStart, char* out) const override;
  TRowBatch PutDataRows(TSourceText& source, std::int64_t count, std::string_view rowStart,
                        char* out, const char* outEnd) const override;
};

}  // namespace sondrix
