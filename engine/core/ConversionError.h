#pragma once

#include <stdexcept>
#include <string>

namespace sondrix {

// A text that is not the number it must be, for callers of the raising parsers. The walk itself
// takes a source's faults as values (TFieldFailure).
class TConversionError : public std::runtime_error {
 public:
  explicit TConversionError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace sondrix
