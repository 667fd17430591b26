#include "layouts/StationLayout.h"

#include "numbers/ParseNumber.h"

namespace sondrix {

bool TStationLayout::StartsStation(std::string_view line) const {
  return IsStationRecord(line) && TryParseInteger(Description_.Count.Text(line)).has_value();
}

TCruise TStationLayout::DecodeCruise(std::string_view firstLine) const {
  return {Description_.CruiseCode.Text(firstLine), Description_.CruiseSuffix.Text(firstLine)};
}

}  // namespace sondrix
