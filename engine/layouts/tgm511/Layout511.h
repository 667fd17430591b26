#pragma once

#include <string_view>

#include "layouts/PositionFields.h"
#include "layouts/StationLayout.h"

namespace sondrix {

// Station records "511" in columns 6-8 announcing count - 1 data records "512", each brought to
// 76 characters before its 17 fields are cut.
namespace layout511 {

// Columns 74-76 hold two parameters at once.
inline constexpr TColumn Columns[] = {{"Depth", "m", {15, 4, 0}},
                                      {"Temperature", "C", {19, 4, 2}},
                                      {"Salinity", "promille", {23, 5, 3}},
                                      {"O2", "mg-at/l", {35, 4, 0}},
                                      {"PH", "pH", {39, 3, 2}},
                                      {"Alc", "mg-ecv/l", {42, 3, 2}},
                                      {"PO4", "mg-at/l", {45, 3, 2}},
                                      {"PSum", "mg-at/l", {48, 3, 2}},
                                      {"SiO3", "mg-at/l", {51, 3, 0}},
                                      {"Si", "mg-at/l", {74, 3, 0}},
                                      {"NO2", "mg-at/l", {54, 3, 2}},
                                      {"NO3", "mg-at/l", {57, 4, 2}},
                                      {"TotNIT", "mg-at/l", {67, 4, 0}},
                                      {"NH4", "mg-at/l", {61, 3, 1}},
                                      {"H2S", "mg-at/l", {71, 3, 2}},
                                      {"CLOROPHILL_A", "mg-at/l", {74, 3, 0}},
                                      {"Okisl", "ml-g/l", {64, 3, 2}}};

inline constexpr std::string_view BlankPatterns[] = {"   ", "    ", "     "};

}  // namespace layout511

inline constexpr TLayoutDescription Layout511Description{
    .Name = "511",
    .TypeCode = {"type code", 6, 3},
    .StationCode = "511",
    .DataCode = "512",
    .Count = {"record count", 9, 2},
    .CountIncludesStation = true,
    .CruiseCode = {"cruise", 11, 4},
    .CruiseSuffix = {"cruise suffix", 33, 4},
    .StationNumber = {"station", 17, 3},
    .StationSuffix = {"station suffix", 20, 2},
    .Year = {"year", 33, 2},
    .YearDigits = TYearDigits::TwoFromPivot,
    .CenturyPivot = 50,
    .Month = {"month", 35, 2},
    .Day = {"day", 37, 2},
    .Hour = {"hour", 39, 2},
    .Minute = {"minute", 41, 2},
    .Longitude = PositionFields(LongitudeNames, {27, 3}, {30, 2}, 32, TMinutesUnit::WholeMinutes),
    .Latitude = PositionFields(LatitudeNames, {22, 2}, {24, 2}, 26, TMinutesUnit::WholeMinutes),
    .BottomDepth = {"bottom depth", 49, 4},
    .Columns = layout511::Columns,
    .BlankPatterns = layout511::BlankPatterns,
    .ShortRecords = TShortRecords::PadWithBlanks,
};

static_assert(Layout511Description.DataRecordWidth() == 76);

// The data fields and blanks as tables, for the sheet's cutters and their tests.
inline constexpr const auto& Layout511Fields = DataFieldsOf<Layout511Description>;
inline constexpr const auto& Layout511BlankPatterns = layout511::BlankPatterns;

}  // namespace sondrix
