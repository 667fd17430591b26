#pragma once

#include <string_view>

namespace sondrix::test {

// The header rows of the two layouts' sheets, as the worked examples show them.
inline constexpr std::string_view Layout511Header =
    "Cruise\tStation\tType\tmon/day/yr\thh:mm\tLongitude [degrees_east]\tLatitude "
    "[degrees_north]\tBot. Depth [m]\tDepth [m]\tQF\tTemperature [C]\tQF\tSalinity "
    "[promille]\tQF\tO2 [mg-at/l]\tQF\tPH [pH]\tQF\tAlc [mg-ecv/l]\tQF\tPO4 [mg-at/l]\tQF\tPSum "
    "[mg-at/l]\tQF\tSiO3 [mg-at/l]\tQF\tSi [mg-at/l]\tQF\tNO2 [mg-at/l]\tQF\tNO3 "
    "[mg-at/l]\tQF\tTotNIT [mg-at/l]\tQF\tNH4 [mg-at/l]\tQF\tH2S [mg-at/l]\tQF\tCLOROPHILL_A "
    "[mg-at/l]\tQF\tOkisl [ml-g/l]\tQF";

// The layout-31 sheet is the first 14 columns of the layout-511 one.
inline constexpr std::string_view Layout31Header = Layout511Header.substr(0, 156);
static_assert(Layout31Header.ends_with("Salinity [promille]\tQF"));

}  // namespace sondrix::test
