#pragma once

#include "formats/netcdf/NetCdfLines.h"

namespace sondrix {

// The NetCDF output's shortcut for a built-in layout (NetCdfLevelLineOf), through the twin that
// `paths` names; none for any other layout, whose lines are left to the typed path.
TNetCdfLevelLine NetCdfLevelLineFor(const TLayoutDescription& layout,
                                    TCodePaths paths = TCodePaths::Vector);

}  // namespace sondrix
