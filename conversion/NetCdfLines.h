#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The same for a field of `Length` (1 to 8) bytes at `field`, 8 of which may be read, without a
// branch on its bytes: the count of blanks before its digits varies from line to line, and a
// loop over them missed its branch nearly once a field.
template <std::size_t Length>
[[gnu::always_inline]] inline TField ReadPlainFieldOf8(const char* field, std::int32_t decimals,
                                                       double& value) {
  static_assert(Length >= 1 && Length <= 8);
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t Highs = 0x8080808080808080;
  // The field's bytes, in order from the lowest; the bytes beyond it 0.
  constexpr std::uint64_t FieldBytes =
      Length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * Length)) - 1;
  constexpr std::uint64_t Field = Highs & FieldBytes;
  std::uint64_t x = 0;
  std::memcpy(&x, field, sizeof x);
  x &= FieldBytes;
  const std::uint64_t low = x & ~Highs;
  // High bit of a byte: '0' <= byte <= '9' (bytes from 0x80 are none), byte == ' '.
  const std::uint64_t digits =
      (low + (0x80 - '0') * Ones) & ~(low + (0x7F - '9') * Ones) & ~x & Field;
  const std::uint64_t blanksZero = x ^ (' ' * Ones);
  const std::uint64_t spaces = ~(((blanksZero & ~Highs) + ~Highs) | blanksZero) & Field;
  if (digits == 0) {
    if (spaces == Field) {
      value = std::numeric_limits<double>::quiet_NaN();
      return TField::Number;
    }
    return ReadPlainField(field, Length, decimals, value);
  }
  // The digits must run from the first one to the field's end, after blanks and at most a sign.
  const std::uint64_t first = digits & (~digits + 1);
  const std::uint64_t before = Field & (first - 1);
  const std::uint64_t rest = before & ~spaces;
  bool negative = false;
  if (digits != (Field & ~(first - 1)) || (rest != 0 && rest != first >> 8)) [[unlikely]] {
    return TField::Other;
  }
  if (rest != 0) {
    const auto sign = static_cast<char>((x >> (std::countr_zero(rest) - 7)) & 0xFF);
    if (sign != '-' && sign != '+') return TField::Other;
    negative = sign == '-';
  }
  // The digits' values, the rest 0, the first byte the most significant: the field shifted to
  // the top of the word, 8 digits combined in three multiplications.
  const std::uint64_t digitBytes = (digits >> 7) * 0xFF;
  std::uint64_t d = ((x & digitBytes) - ('0' * Ones & digitBytes)) << (8 * (8 - Length));
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FF;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFF;
  d = (d * 10000 + (d >> 32)) & 0x00000000FFFFFFFF;
  constexpr std::array<double, 16> powersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals < 0 || static_cast<std::size_t>(decimals) >= powersOfTen.size()) {
    return TField::Other;
  }
  const double magnitude = static_cast<double>(d) / powersOfTen[static_cast<std::size_t>(decimals)];
  value = negative ? -magnitude : magnitude;
  return TField::Number;
}

}  // namespace netcdf_lines

template <const TLayoutDescription& D>
bool NetCdfLevelLineOf(std::string_view line, std::span<double> values) {
  // The type code compared as bytes of a known count, not by a call of memcmp.
  constexpr auto codeAt = static_cast<std::size_t>(D.TypeCode.StartColumn - 1);
  constexpr std::size_t codeSize = D.DataCode.size();
  if constexpr (D.TypeCode.StartColumn >= 1 &&
                static_cast<std::size_t>(D.TypeCode.Width) == codeSize) {
    if (line.size() < codeAt + codeSize) return false;
    for (std::size_t i = 0; i < codeSize; ++i) {
      if (line[codeAt + i] != D.DataCode[i]) return false;
    }
  } else if (D.TypeCode.Text(line) != D.DataCode) {
    return false;
  }
  constexpr std::size_t width = D.DataRecordWidth();
  // The record with room to read 8 bytes from any field; a short one brought to full width as
  // DecodeLevel does, where the layout pads, or else read field by field.
  std::array<char, width + 8> record;
  if (line.size() >= width) [[likely]] {
    std::memcpy(record.data(), line.data(), width);
    std::memset(record.data() + width, ' ', 8);
  } else if constexpr (D.ShortRecords == TShortRecords::PadWithBlanks) {
    record.fill(' ');
    std::memcpy(record.data(), line.data(), line.size());
    line = std::string_view(record.data(), width);
  } else {
    return netcdf_lines::ReadLevelLine(D, line, values);
  }
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto read = [&]<std::size_t K>(std::integral_constant<std::size_t, K>)
        __attribute__((always_inline)) {
      constexpr TFieldSpec spec = D.Columns[K].Field;
      const char* const field = record.data() + (spec.StartColumn - 1);
      netcdf_lines::TField kind;
      if constexpr (spec.Length >= 1 && spec.Length <= 8) {
        kind = netcdf_lines::ReadPlainFieldOf8<static_cast<std::size_t>(spec.Length)>(
            field, spec.Decimals, values[K]);
      } else {
        kind = netcdf_lines::ReadPlainField(field, static_cast<std::size_t>(spec.Length),
                                            spec.Decimals, values[K]);
      }
      if (kind == netcdf_lines::TField::Number) [[likely]] {
        return true;
      }
      return netcdf_lines::ReadOtherField(D, line, spec, values[K]);
    };
    return (read(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (std::make_index_sequence<D.Columns.size()>());
}

}  // namespace sondrix
