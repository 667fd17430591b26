#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/NoCopy.h"

namespace sondrix {

// What a layout decodes from a source, handed to an output. Texts are views into the line being
// decoded (or into the record itself): an output copies what it keeps before the next record.

// The cruise, from the source's first line.
struct TCruise {
  std::string_view Code;
  std::string_view Suffix;
};

// A position in degrees, north and east positive.
struct TPosition {
  // Nearly every position: a whole number of thousandths, written out exactly.
  bool IsThousandths = true;
  std::int64_t Thousandths = 0;
  // Otherwise the value itself (fields with a point or an exponent that take the general steps).
  double Degrees = 0.0;

  double Value() const {
    return IsThousandths ? static_cast<double>(Thousandths) / 1000.0 : Degrees;
  }
};

struct TStationRecord {
  std::string_view StationNumber;
  std::string_view StationSuffix;
  // The year's digits as they stand; Century holds the two digits before them when the record
  // gives only two, and is empty when it gives all four.
  std::string_view Century;
  std::string_view Year;
  std::string_view Month;
  std::string_view Day;
  std::string_view Hour;
  std::string_view Minute;
  TPosition Longitude;
  TPosition Latitude;
  std::string_view BottomDepth;
  std::int64_t DataRecords = 0;  // announced to follow
};

// One field of a data record: its text as cut (no point inserted), or blank.
struct TFieldValue {
  std::string_view Text;
  bool IsBlank = false;
};

// The most columns a layout's data records may have.
inline constexpr std::size_t MaxLevelColumns = 32;
// The most columns a data record may reach.
inline constexpr std::size_t MaxDataRecordWidth = 128;

// One level: a value for every column of the layout, in the layout's column order. Not copied:
// the values may point into Padded.
struct TLevelRecord : private TNoCopy {
  std::array<TFieldValue, MaxLevelColumns> Values;
  std::size_t Count = 0;
  // A short record brought to full width, for layouts that pad.
  std::array<char, MaxDataRecordWidth> Padded;
};

enum class TFieldFault { None, WrongTypeCode, NotAnInteger, NotANumber, OutOfRange };

// Why a record cannot be converted, as a value: the field at fault and what it holds. No fault is
// the common case, and costs nothing to return.
struct TFieldFailure {
  TFieldFault Fault = TFieldFault::None;
  std::string_view Field;  // "type code", "record count", "latitude minutes", ... (static texts)
  std::int32_t StartColumn = 0;
  std::int32_t Width = 0;
  std::string_view Text;      // the field as cut from the line, possibly shorter than Width
  std::string_view Expected;  // the type code that belongs there; empty for other faults

  explicit operator bool() const { return Fault != TFieldFault::None; }
};

// A failure kept beyond its line (the line's text copied).
struct TKeptFailure {
  TKeptFailure() = default;
  explicit TKeptFailure(const TFieldFailure& failure)
      : Fault(failure.Fault),
        Field(failure.Field),
        StartColumn(failure.StartColumn),
        Width(failure.Width),
        Text(failure.Text),
        Expected(failure.Expected) {}

  TFieldFault Fault = TFieldFault::None;
  std::string_view Field;
  std::int32_t StartColumn = 0;
  std::int32_t Width = 0;
  std::string Text;
  std::string_view Expected;

  // "latitude minutes (columns 22-24): 'x5 '"
  std::string Description() const;
};

}  // namespace sondrix
