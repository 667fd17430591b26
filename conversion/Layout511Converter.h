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

inline constexpr std::string_view Layout511Header =
    "Cruise\tStation\tType\tmon/day/yr\thh:mm\tLongitude [degrees_east]\tLatitude "
    "[degrees_north]\tBot. Depth [m]\tDepth [m]\tQF\tTemperature [C]\tQF\tSalinity "
    "[promille]\tQF\tO2 [mg-at/l]\tQF\tPH [pH]\tQF\tAlc [mg-ecv/l]\tQF\tPO4 [mg-at/l]\tQF\tPSum "
    "[mg-at/l]\tQF\tSiO3 [mg-at/l]\tQF\tSi [mg-at/l]\tQF\tNO2 [mg-at/l]\tQF\tNO3 "
    "[mg-at/l]\tQF\tTotNIT [mg-at/l]\tQF\tNH4 [mg-at/l]\tQF\tH2S [mg-at/l]\tQF\tCLOROPHILL_A "
    "[mg-at/l]\tQF\tOkisl [ml-g/l]\tQF";

// Station records "511" in columns 6-8 announcing count - 1 data records "512", each brought to
// 76 characters before its 17 fields are cut.
// Declared as layout 31's converter is: both fill in the same hooks of the shared walk.
class TLayout511Converter final : public TStationLayoutConverter {
 public:
  static constexpr TLayoutDescription Layout{"511", Layout511Header};

  // The first-line rule, which detection uses too.
  static bool IsStationRecord(std::string_view line);

  explicit TLayout511Converter(std::string decimalSeparator);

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
