#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sondrix {

struct TLayoutDescription;

// What the NetCDF output writes of a layout, for readers that present a source as its file would.

// The fill value of every variable that may have blanks: numbers, which clients that average or
// compare values take as missing where they would carry a NaN through (NCO's means), and which
// HDF5 holds as the datasets' fill too. libnetcdf's defaults, far beyond any field of the layouts.
inline constexpr float NetCdfFloatFill = 9.9692099683868690e+36f;
inline constexpr double NetCdfDoubleFill = 9.9692099683868690e+36;

// A variable's text attributes as NAME=VALUE pairs, in the file's order.
using TNetCdfAttributes = std::vector<std::pair<std::string, std::string>>;

// The variable of a layout's column in the file, as the output defines it; readers that present a
// source as the file would take the same names and meanings.
struct TNetCdfLevelVariable {
  std::string Name;               // "depth" for the first column, else its name in lower case
  std::string_view StandardName;  // empty where the column could be more than one quantity
  std::string_view Units;         // empty where UDUNITS-2 does not read the layout's unit alike
  bool IsFloat = false;           // float32, else double (FitsFloat32)
  // Every text attribute: names, units, the column's own name and unit, what it shares.
  TNetCdfAttributes Attributes;
  // Its quality flags' variable, bytes along obs: the text attributes, and flag_values
  // (NetCdfFlagValues) beside them.
  std::string FlagName;
  TNetCdfAttributes FlagAttributes;
};

// The flags' values, 0 to 9 of the SeaDataNet scheme (L20), as flag_meanings names them. Every
// value the file holds is 0, no quality control: the source carries no flags.
inline constexpr std::array<std::int8_t, 10> NetCdfFlagValues{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The variables of the layout's columns, in its order.
std::vector<TNetCdfLevelVariable> NetCdfLevelVariables(const TLayoutDescription& layout);

// The extents of a file's profiles, of at least one.
struct TNetCdfExtents {
  double LatitudeMin = 0;
  double LatitudeMax = 0;
  double LongitudeMin = 0;
  double LongitudeMax = 0;
  std::int64_t TimeMin = 0;  // seconds since 1970 UTC
  std::int64_t TimeMax = 0;
};

// The global attributes of the extents in text: the time coverage and the bounds in WKT.
TNetCdfAttributes NetCdfExtentAttributes(const TNetCdfExtents& extents);

// The global attributes that depend on the layout alone, in the file's order.
TNetCdfAttributes NetCdfFixedGlobalAttributes(const TLayoutDescription& layout);

}  // namespace sondrix
