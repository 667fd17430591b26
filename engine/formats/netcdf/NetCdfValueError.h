#pragma once

#include <cstdint>
#include <string>

#include "core/ConversionError.h"
#include "formats/netcdf/NetCdfValues.h"

namespace sondrix {

// A field that the NetCDF output cannot store as a number, or a station's impossible date or
// time. Raised from the output's record sink while the walk stands at the field's line: the run
// reports it at that line and removes the target.
class TNetCdfValueError : public TConversionError {
 public:
  explicit TNetCdfValueError(const TNetCdfValueProblem& problem);

  std::string Field;  // "Temperature", "month", ...
  std::int32_t StartColumn;
  std::int32_t Width;
  std::string Text;     // the field as it stands in the line
  std::string Message;  // what() in whole: a NUL in the field ends what() there
  TNetCdfValueProblem Problem;
};

}  // namespace sondrix
