#pragma once

#include <cstdint>
#include <string_view>

#include "sondrix/LayoutDescription.h"

namespace sondrix {

// The names that failures give a position's fields, and the hemisphere counted negative: west
// longitudes and south latitudes.
struct TPositionNames {
  std::string_view Position;
  std::string_view Degrees;
  std::string_view Minutes;
  std::string_view Hemisphere;
  char NegativeLetter;
};

inline constexpr TPositionNames LongitudeNames{"longitude", "longitude degrees",
                                               "longitude minutes", "longitude hemisphere", 'W'};
inline constexpr TPositionNames LatitudeNames{"latitude", "latitude degrees", "latitude minutes",
                                              "latitude hemisphere", 'S'};

// Where a number of a position stands: 1-based first column and width.
struct TPositionColumns {
  std::int32_t StartColumn;
  std::int32_t Width;
};

// A position's fields under `names`; the hemisphere is one letter.
constexpr TPositionFields PositionFields(const TPositionNames& names, TPositionColumns degrees,
                                         TPositionColumns minutes, std::int32_t hemisphereColumn,
                                         TMinutesUnit unit) {
  return {names.Position,
          {names.Degrees, degrees.StartColumn, degrees.Width},
          {names.Minutes, minutes.StartColumn, minutes.Width},
          {names.Hemisphere, hemisphereColumn, 1},
          unit,
          names.NegativeLetter};
}

}  // namespace sondrix
