#pragma once

#include <stdexcept>
#include <string>

namespace sondrix {

// A source line that does not fit its layout: a field that is not a number, a record of the
// wrong type. Inside a walk it becomes the wrong-format report at the current line number.
class TConversionError : public std::runtime_error {
 public:
  explicit TConversionError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace sondrix
