#pragma once

#include <string_view>

#include "layouts/PositionFields.h"
#include "layouts/StationLayout.h"

namespace sondrix {

// Station records "31" in columns 1-2 announcing count data records "32" of depth, temperature
// and salinity, cut as read.
namespace layout31 {

inline constexpr TColumn Columns[] = {{"Depth", "m", {3, 5, 1}},
                                      {"Temperature", "C", {8, 5, 3}},
                                      {"Salinity", "promille", {13, 5, 3}}};

inline constexpr std::string_view BlankPatterns[] = {"     "};

}  // namespace layout31

inline constexpr TLayoutDescription Layout31Description{
    .Name = "31",
    .TypeCode = {"type code", 1, 2},
    .StationCode = "31",
    .DataCode = "32",
    // Unlike layout 511's, the count is that of the data records alone.
    .Count = {"record count", 5, 4},
    .CountIncludesStation = false,
    .CruiseCode = {"cruise", 9, 4},
    .CruiseSuffix = {"cruise suffix", 57, 2},
    .StationNumber = {"station", 15, 3},
    .StationSuffix = {"station suffix", 18, 2},
    .Year = {"year", 33, 4},
    .YearDigits = TYearDigits::Four,
    .Month = {"month", 37, 2},
    .Day = {"day", 39, 2},
    .Hour = {"hour", 41, 2},
    .Minute = {"minute", 43, 2},
    // West longitudes are negated like south latitudes: the column holds degrees east.
    .Longitude =
        PositionFields(LongitudeNames, {26, 3}, {29, 3}, 32, TMinutesUnit::TenthsOfMinutes),
    .Latitude = PositionFields(LatitudeNames, {20, 2}, {22, 3}, 25, TMinutesUnit::TenthsOfMinutes),
    .BottomDepth = {"bottom depth", 53, 4},
    .Columns = layout31::Columns,
    .BlankPatterns = layout31::BlankPatterns,
    .ShortRecords = TShortRecords::CutAsRead,
};

// The data fields and blanks as tables, for the sheet's cutters and their tests.
inline constexpr const auto& Layout31Fields = DataFieldsOf<Layout31Description>;
inline constexpr const auto& Layout31BlankPatterns = layout31::BlankPatterns;

}  // namespace sondrix
