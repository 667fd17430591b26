#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"
#include "numbers/FieldSpec.h"
#include "sondrix/ValueProblem.h"

namespace sondrix {

struct TLayoutDescription;

// The NetCDF output's name of the problems it raises, which its own files keep.
using TNetCdfValueProblem = TValueProblem;

// The fields read whose number is one that Fortran's two blank modes read differently (a blank
// after a digit, a field the line cuts short): taken with their blanks as zeros, counted, and
// each put into List where a host lists them; or, with Refuse, fields that are no number.
struct TFieldNotices {
  bool Refuse = false;
  std::int64_t Count = 0;
  std::vector<TNetCdfValueProblem>* List = nullptr;
};

// What a station record gives the file besides its texts and position.
struct TStationValues {
  double Time = 0;         // seconds since 1970-01-01T00:00:00, the record's date and time as UTC
  double BottomDepth = 0;  // NaN for a blank
};

// Whether the values of a column of this field are stored as float32: a field of at most 6
// characters has at most 6 significant digits (the reading knows no exponent), and every decimal
// of at most 6 significant digits comes back from its nearest float32 as the same shortest text.
constexpr bool FitsFloat32(const TFieldSpec& field) {
  return field.Length <= 6;
}

// Fills `values` or returns the first field that is no number / no valid date or time.
std::optional<TNetCdfValueProblem> ReadStationValues(const TLayoutDescription& layout,
                                                     const TStationRecord& station,
                                                     TStationValues& values,
                                                     TFieldNotices& notices);

// Fills values[0..level.Count) (NaN = fill for blanks and fields with no digit) or returns the
// first field that is no number.
std::optional<TNetCdfValueProblem> ReadLevelValues(const TLayoutDescription& layout,
                                                   const TLevelRecord& level,
                                                   std::span<double> values,
                                                   TFieldNotices& notices);

}  // namespace sondrix
