#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sondrix {

// One field that an output cannot store as a number, or a station's impossible date or time:
// which, where, what it holds, why.
struct TValueProblem {
  std::string_view Field;        // the column's or record field's name, the layout's own
  std::int32_t StartColumn = 0;  // 1-based
  std::int32_t Width = 0;
  std::string Text;     // the field's text as it stands
  std::string Problem;  // "is not a number", "is not a month", "is not a day of 2021-04", ...
  // "Temperature (columns 19-22): '12 x' is not a number"
  std::string Message() const;
};

}  // namespace sondrix
