#include "formats/netcdf/NetCdfValues.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/netcdf/NetCdfLines.h"
#include "layouts/StationLayout.h"
#include "numbers/FieldNumber.h"

namespace sondrix {

namespace {

constexpr double FillValue = std::numeric_limits<double>::quiet_NaN();

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

TNetCdfValueProblem ProblemOf(const TRecordField& field, std::string_view text,
                              std::string problem) {
  return {field.Name, field.StartColumn, field.Width, std::string(text), std::move(problem)};
}

// A number with a note: a problem where notices are refused, else counted (and listed). True
// for a problem.
bool Noted(const TFieldNumber& number, std::string_view name, std::int32_t startColumn,
           std::int32_t width, std::string_view text, TFieldNotices& notices,
           std::optional<TNetCdfValueProblem>& problem) {
  const bool cut = number.Note == TFieldNote::CutShort;
  if (notices.Refuse) {
    problem =
        TNetCdfValueProblem{name, startColumn, width, std::string(text),
                            cut ? "is cut short by the line's end" : "has blanks after its digits"};
    return true;
  }
  ++notices.Count;
  if (notices.List != nullptr) {
    std::array<char, 32> value{};
    const auto written = std::to_chars(value.data(), value.data() + value.size(), number.Value);
    const std::string shown(value.data(), written.ptr);
    notices.List->push_back({name, startColumn, width, std::string(text),
                             cut ? "is cut short by the line's end, read as " + shown
                                 : "has blanks after its digits, read as zeros: " + shown});
  }
  return false;
}

// Blanks, then digits to the field's end, as nearly every date, time and depth field is: its
// digits' number (-1: none) without the general reading, or nothing for any other text.
std::optional<std::int64_t> PlainNumber(const TRecordField& field, std::string_view text) {
  if (text.size() != static_cast<std::size_t>(field.Width) || field.Width > 9) return {};
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ')
    ++at;
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
    value = value * 10 + (text[at] - '0');
  if (at != text.size()) return {};
  return digits > 0 ? value : -1;
}

// A whole number, blanks before it allowed, within [low, high]; -1 after a problem, which
// `describe()` words.
template <typename Describe>
std::int64_t ReadWhole(const TRecordField& field, std::string_view text, std::int64_t low,
                       std::int64_t high, Describe&& describe, TFieldNotices& notices,
                       std::optional<TNetCdfValueProblem>& problem) {
  if (const std::optional<std::int64_t> value = PlainNumber(field, text);
      value && *value >= low && *value <= high) {
    return *value;
  }
  const TFieldNumber number = ReadFieldNumber(text, {field.StartColumn, field.Width, 0});
  if (number.Note != TFieldNote::None &&
      Noted(number, field.Name, field.StartColumn, field.Width, text, notices, problem)) {
    return -1;
  }
  if (number.Kind != TFieldNumberKind::Number || number.Value != std::floor(number.Value) ||
      number.Value < static_cast<double>(low) || number.Value > static_cast<double>(high)) {
    problem = ProblemOf(field, text, describe());
    return -1;
  }
  return static_cast<std::int64_t>(number.Value);
}

// The bottom depth of a station: NaN for a blank.
std::optional<TNetCdfValueProblem> ReadBottomDepth(const TRecordField& bottom,
                                                   std::string_view text, double& depth,
                                                   TFieldNotices& notices) {
  // Whole metres, or blanks, as nearly every one is; else the general reading.
  if (const std::optional<std::int64_t> metres = PlainNumber(bottom, text)) {
    depth = *metres >= 0 ? static_cast<double>(*metres) : FillValue;
    return std::nullopt;
  }
  const TFieldNumber number = ReadFieldNumber(text, {bottom.StartColumn, bottom.Width, 0});
  if (number.Kind == TFieldNumberKind::Invalid) return ProblemOf(bottom, text, "is not a number");
  std::optional<TNetCdfValueProblem> problem;
  if (number.Note != TFieldNote::None &&
      Noted(number, bottom.Name, bottom.StartColumn, bottom.Width, text, notices, problem)) {
    return problem;
  }
  depth = number.Kind == TFieldNumberKind::Number ? number.Value : FillValue;
  return std::nullopt;
}

}  // namespace

std::string TNetCdfValueProblem::Message() const {
  return std::string(Field) + " (columns " + std::to_string(StartColumn) + "-" +
         std::to_string(StartColumn + Width - 1) + "): '" + Text + "' " + Problem;
}

std::optional<TNetCdfValueProblem> ReadStationValues(const TLayoutDescription& layout,
                                                     const TStationRecord& station,
                                                     TStationValues& values,
                                                     TFieldNotices& notices) {
  std::optional<TNetCdfValueProblem> problem;
  const auto read = [&](const TRecordField& field, std::string_view text, std::int64_t low,
                        std::int64_t high, auto&& describe) {
    return ReadWhole(field, text, low, high, describe, notices, problem);
  };
  const auto says = [](const char* text) { return [text] { return std::string(text); }; };

  std::int64_t year = read(layout.Year, station.Year, 0, 9999, says("is not a year"));
  if (problem) return problem;
  // The century the layout puts before a two-digit year, as the sheet writes it.
  if (!station.Century.empty()) {
    std::int64_t century = 0;
    std::from_chars(station.Century.data(), station.Century.data() + station.Century.size(),
                    century);
    year += 100 * century;
  }
  const std::int64_t month = read(layout.Month, station.Month, 1, 12, says("is not a month"));
  if (problem) return problem;
  const auto monthNumber = static_cast<unsigned>(month);
  const std::int64_t day =
      read(layout.Day, station.Day, 1, DaysInMonth(year, monthNumber), [year, monthNumber] {
        return "is not a day of " + std::to_string(year) + "-" + (monthNumber < 10 ? "0" : "") +
               std::to_string(monthNumber);
      });
  if (problem) return problem;
  const std::int64_t hour = read(layout.Hour, station.Hour, 0, 23, says("is not an hour"));
  if (problem) return problem;
  const std::int64_t minute = read(layout.Minute, station.Minute, 0, 59, says("is not a minute"));
  if (problem) return problem;

  values.Time =
      static_cast<double>(DaysFromCivil(year, monthNumber, static_cast<unsigned>(day)) * 86400 +
                          hour * 3600 + minute * 60);
  return ReadBottomDepth(layout.BottomDepth, station.BottomDepth, values.BottomDepth, notices);
}

std::optional<TNetCdfValueProblem> ReadLevelValues(const TLayoutDescription& layout,
                                                   const TLevelRecord& level,
                                                   std::span<double> values,
                                                   TFieldNotices& notices) {
  const std::span<const TColumn> columns = layout.Columns;
  for (std::size_t i = 0; i < level.Count; ++i) {
    const TFieldValue& field = level.Values[i];
    if (field.IsBlank) {
      values[i] = FillValue;
      continue;
    }
    const TFieldSpec& spec = columns[i].Field;
    const TFieldNumber number = ReadFieldNumber(field.Text, spec);
    if (number.Kind == TFieldNumberKind::Invalid) [[unlikely]] {
      return TNetCdfValueProblem{columns[i].Name, spec.StartColumn, spec.Length,
                                 std::string(field.Text), "is not a number"};
    }
    if (number.Note != TFieldNote::None) [[unlikely]] {
      std::optional<TNetCdfValueProblem> problem;
      if (Noted(number, columns[i].Name, spec.StartColumn, spec.Length, field.Text, notices,
                problem)) {
        return problem;
      }
    }
    values[i] = number.Kind == TFieldNumberKind::Number ? number.Value : FillValue;
  }
  return std::nullopt;
}

namespace netcdf_lines {

bool ReadOtherField(const TLayoutDescription& layout, std::string_view record,
                    const TFieldSpec& spec, double& value) {
  const std::string_view text = ColumnText(record, spec.StartColumn, spec.Length);
  if (IsBlankField(text, layout.BlankPatterns)) {
    value = FillValue;
    return true;
  }
  const TFieldNumber number = ReadFieldNumber(text, spec);
  // A noted field goes to the typed path, which counts it.
  if (number.Kind == TFieldNumberKind::Invalid || number.Note != TFieldNote::None) return false;
  value = number.Kind == TFieldNumberKind::Number ? number.Value : FillValue;
  return true;
}

bool ReadLevelLine(const TLayoutDescription& layout, std::string_view line,
                   std::span<double> values) {
  if (layout.TypeCode.Text(line) != layout.DataCode) return false;
  // A short record as DecodeLevel takes it: brought to full width, or its fields cut.
  const std::size_t width = layout.DataRecordWidth();
  std::array<char, MaxDataRecordWidth> padded;
  std::string_view record = line;
  if (line.size() < width && layout.ShortRecords == TShortRecords::PadWithBlanks) {
    std::memset(padded.data(), ' ', width);
    std::memcpy(padded.data(), line.data(), line.size());
    record = {padded.data(), width};
  }
  const std::span<const TColumn> columns = layout.Columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const TFieldSpec& spec = columns[i].Field;
    const auto first = static_cast<std::size_t>(spec.StartColumn - 1);
    const auto length = static_cast<std::size_t>(spec.Length);
    if (first + length <= record.size() &&
        ReadPlainField(record.data() + first, length, spec.Decimals, values[i]) == TField::Number) {
      continue;
    }
    // A field past the end of a record cut as read: no digit, the fill value.
    if (first >= record.size() && spec.StartColumn >= 1) {
      values[i] = FillValue;
      continue;
    }
    if (!ReadOtherField(layout, record, spec, values[i])) return false;
  }
  return true;
}

}  // namespace netcdf_lines

}  // namespace sondrix
