#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sondrix {

// A source line that does not fit its layout: a field that is not a number, a record of the
// wrong type. Inside a walk it ends the run as a wrong format at the current line number.
class TConversionError : public std::runtime_error {
 public:
  explicit TConversionError(const std::string& what) : std::runtime_error(what) {}
};

enum class TFieldFault { WrongTypeCode, NotAnInteger, NotANumber, OutOfRange };

// A record that fails on one of its fields, carrying what a check of the source needs to point at
// it. A run ends on it as on any other wrong-format failure.
class TFieldError : public TConversionError {
 public:
  // `field` and `expected` name texts of static storage: the layouts' own constants.
  TFieldError(TFieldFault fault, std::string_view field, std::int32_t startColumn,
              std::int32_t width, std::string_view text, std::string_view expected = {})
      : TConversionError(std::string(field) + " (columns " + std::to_string(startColumn) + "-" +
                         std::to_string(startColumn + width - 1) + "): '" + std::string(text) +
                         "'"),
        Fault(fault),
        Field(field),
        StartColumn(startColumn),
        Width(width),
        Text(text),
        Expected(expected) {}

  TFieldFault Fault;
  std::string_view Field;  // "type code", "record count", "latitude minutes", ...
  std::int32_t StartColumn;
  std::int32_t Width;
  std::string Text;           // the field as cut from the line, possibly shorter than Width
  std::string_view Expected;  // the type code that belongs there; empty for other faults
};

}  // namespace sondrix
