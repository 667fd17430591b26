#include "formats/netcdf/NetCdfValueError.h"

namespace sondrix {

TNetCdfValueError::TNetCdfValueError(const TNetCdfValueProblem& problem)
    : TConversionError(problem.Message()),
      Field(problem.Field),
      StartColumn(problem.StartColumn),
      Width(problem.Width),
      Text(problem.Text),
      Message(problem.Message()),
      Problem(problem) {}

}  // namespace sondrix
