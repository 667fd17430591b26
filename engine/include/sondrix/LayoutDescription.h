#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace sondrix {

// Hosts read a layout's description to show it (names, columns, units); the engine builds its
// decoder of records on it.

// One column of a layout's table: 1-based first column, width, implied decimal digits.
struct TFieldSpec {
  std::int32_t StartColumn;
  std::int32_t Length;
  std::int32_t Decimals;
};

// The text of columns start..start+length-1 of the line, clamped to the line. Never fails.
// Inline: every field of every record is cut here.
constexpr std::string_view ColumnText(std::string_view line, std::int64_t startColumn,
                                      std::int64_t length) {
  const auto lineLength = static_cast<std::int64_t>(line.size());
  if (line.empty() || length < 1 || startColumn > lineLength) return {};
  // A start before column 1 counts as column 1 without shortening the range.
  const std::int64_t first = std::max<std::int64_t>(startColumn, 1) - 1;
  const std::int64_t count = std::min(length, lineLength - first);
  return line.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

// A column range of a record, named for the failures that point at it.
struct TRecordField {
  std::string_view Name;
  std::int32_t StartColumn = 0;
  std::int32_t Width = 0;

  constexpr std::string_view Text(std::string_view line) const {
    return ColumnText(line, StartColumn, Width);
  }
  constexpr std::int32_t EndColumn() const { return StartColumn + Width - 1; }
};

enum class TMinutesUnit { WholeMinutes, TenthsOfMinutes };

// The three fields of a position and how they combine.
struct TPositionFields {
  std::string_view Name;  // "latitude", for a failure of the arithmetic, blamed on both numbers
  TRecordField Degrees;
  TRecordField Minutes;
  TRecordField Hemisphere;
  TMinutesUnit Unit = TMinutesUnit::WholeMinutes;
  char NegativeLetter = 'S';
};

// A parameter column of a layout's data records.
struct TColumn {
  std::string_view Name;  // "Temperature"
  std::string_view Unit;  // as the source's documentation writes it: "C", "promille", "mg-at/l"
  TFieldSpec Field;
};

// What a data record shorter than its fields reach stands for.
enum class TShortRecords {
  PadWithBlanks,  // brought to full width with blanks, so every field is cut whole
  CutAsRead,      // cut as read: a short record gives short fields, never blanks
};

// How a station record writes its year.
enum class TYearDigits {
  Four,
  TwoFromPivot,  // two digits: 19xx from CenturyPivot on, 20xx below it
};

// A station layout, as data: where each record keeps what, and the columns of its data records.
// Station records carry a count of the data records that follow them; both kinds of record carry
// their type code in the same columns.
struct TLayoutDescription {
  std::string_view Name{};  // the station record's type code: "511"
  TRecordField TypeCode{};
  std::string_view StationCode{};
  std::string_view DataCode{};
  TRecordField Count{};
  bool CountIncludesStation = false;
  // Of the first line only: the cruise of every row.
  TRecordField CruiseCode{};
  TRecordField CruiseSuffix{};
  TRecordField StationNumber{};
  TRecordField StationSuffix{};
  TRecordField Year{};
  TYearDigits YearDigits = TYearDigits::Four;
  int CenturyPivot = 50;
  TRecordField Month{};
  TRecordField Day{};
  TRecordField Hour{};
  TRecordField Minute{};
  TPositionFields Longitude{};
  TPositionFields Latitude{};
  TRecordField BottomDepth{};
  std::span<const TColumn> Columns{};  // the first one is the depth
  std::span<const std::string_view> BlankPatterns{};
  TShortRecords ShortRecords = TShortRecords::CutAsRead;

  // Columns 1..DataRecordWidth() hold every data field.
  constexpr std::size_t DataRecordWidth() const {
    std::size_t width = 0;
    for (const TColumn& column : Columns) {
      width = std::max(
          width, static_cast<std::size_t>(column.Field.StartColumn - 1 + column.Field.Length));
    }
    return width;
  }
  // Columns 1..StationRecordWidth() hold every field a station record is decoded from.
  constexpr std::size_t StationRecordWidth() const {
    std::int32_t width = 0;
    for (const TRecordField* field :
         {&TypeCode, &Count, &StationNumber, &StationSuffix, &Year, &Month, &Day, &Hour, &Minute,
          &BottomDepth, &Longitude.Degrees, &Longitude.Minutes, &Longitude.Hemisphere,
          &Latitude.Degrees, &Latitude.Minutes, &Latitude.Hemisphere}) {
      if (field->Width > 0) width = std::max(width, field->EndColumn());
    }
    return static_cast<std::size_t>(width);
  }
  // The most bytes of text a station record's own fields give (positions aside).
  constexpr std::size_t StationFieldsWidth() const {
    std::size_t width = 0;
    for (const TRecordField* field :
         {&StationNumber, &StationSuffix, &Year, &Month, &Day, &Hour, &Minute, &BottomDepth}) {
      width += static_cast<std::size_t>(field->Width);
    }
    return width + (YearDigits == TYearDigits::TwoFromPivot ? 2 : 0);
  }
};

}  // namespace sondrix
