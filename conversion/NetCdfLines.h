#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "StationLayout.h"

namespace sondrix {

// The NetCDF output's shortcut for one layout: the values of a data record straight from its
// line, as DecodeLevel and ReadLevelValues give them, or false to leave the line to them (a line
// that is no data record of the layout, a field that is no number). With the layout's columns as
// constants; compared with the typed path by the tests.
using TNetCdfLevelLine = bool (*)(std::string_view line, std::span<double> values);

namespace netcdf_lines {

enum class TField { Number, Other };

// A field of blanks, or blanks, a sign and digits up to its end (fewer than 16), the point
// implied: the value as ReadFieldNumber's fast path gives it. Other: anything else.
[[gnu::always_inline]] inline TField ReadPlainField(const char* field, std::size_t length,
                                                    std::int32_t decimals, double& value) {
  constexpr std::array<double, 16> powersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* const end = field + length;
  while (field != end && *field == ' ')
    ++field;
  const bool negative = field != end && *field == '-';
  if (field != end && (*field == '-' || *field == '+')) ++field;
  const char* const digits = field;
  std::uint64_t integer = 0;
  for (; field != end; ++field) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*field) - '0');
    if (digit > 9) return TField::Other;
    integer = integer * 10 + digit;
  }
  if (digits == end) {
    // No digit, blank pattern or not: the fill value.
    value = std::numeric_limits<double>::quiet_NaN();
    return TField::Number;
  }
  if (end - digits >= 16 || decimals < 0 || static_cast<std::size_t>(decimals) >= 16) {
    return TField::Other;
  }
  const double magnitude =
      static_cast<double>(integer) / powersOfTen[static_cast<std::size_t>(decimals)];
  value = negative ? -magnitude : magnitude;
  return TField::Number;
}

// Any field, as the typed path reads it: false for one that is no number.
bool ReadOtherField(const TLayoutDescription& layout, std::string_view record,
                    const TFieldSpec& spec, double& value);

// Any line, the columns read at run time.
bool ReadLevelLine(const TLayoutDescription& layout, std::string_view line,
                   std::span<double> values);

}  // namespace netcdf_lines

template <const TLayoutDescription& D>
bool NetCdfLevelLineOf(std::string_view line, std::span<double> values) {
  if (D.TypeCode.Text(line) != D.DataCode) return false;
  constexpr std::size_t width = D.DataRecordWidth();
  if (line.size() < width) [[unlikely]] {
    return netcdf_lines::ReadLevelLine(D, line, values);
  }
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto read = [&](const TFieldSpec& spec, double& value) __attribute__((always_inline)) {
      const char* const field = line.data() + (spec.StartColumn - 1);
      if (netcdf_lines::ReadPlainField(field, static_cast<std::size_t>(spec.Length), spec.Decimals,
                                       value) == netcdf_lines::TField::Number) [[likely]] {
        return true;
      }
      return netcdf_lines::ReadOtherField(D, line, spec, value);
    };
    return (read(D.Columns[I].Field, values[I]) && ...);
  }
  (std::make_index_sequence<D.Columns.size()>());
}

}  // namespace sondrix
