// The inputs of the position table (tests/engine/data/position-departures.txt) and the exact
// decimal rounding they are compared with. No engine types: the table's departures were written
// by a program of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondrix::test {

struct TPositionInput {
  std::string Degrees;
  std::string Minutes;
  bool Tenths;  // the minutes field counts tenths of minutes
};

// A field's text in the table's own small grammar as numerator × 10^-decimals: blanks, a sign,
// digits with a point, an exponent of one digit.
struct TExactDecimal {
  __extension__ __int128 Numerator = 0;
  int Decimals = 0;
};

inline std::optional<TExactDecimal> ExactDecimal(std::string_view text) {
  TExactDecimal value;
  bool negative = false;
  bool point = false;
  bool digit = false;
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ')
    ++at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  for (; at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.'); ++at) {
    if (text[at] == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    digit = true;
    value.Numerator = value.Numerator * 10 + (text[at] - '0');
    if (point) ++value.Decimals;
  }
  if (!digit && !point) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
      negativeExponent = text[at++] == '-';
    if (at == text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
    const int exponent = text[at++] - '0';
    value.Decimals += negativeExponent ? exponent : -exponent;
  }
  while (at < text.size() && text[at] == ' ')
    ++at;
  if (at != text.size()) return std::nullopt;
  if (negative) value.Numerator = -value.Numerator;
  return value;
}

// The thousandths of degrees + minutes / 60 (or / 600) computed exactly and rounded to nearest,
// exact halves to even.
inline std::int64_t ExactThousandths(const TPositionInput& input) {
  const TExactDecimal degrees = *ExactDecimal(input.Degrees);
  const TExactDecimal minutes = *ExactDecimal(input.Minutes);
  __extension__ using TWide = __int128;
  const auto power = [](int exponent) {
    TWide p = 1;
    for (int i = 0; i < exponent; ++i)
      p *= 10;
    return p;
  };
  // Both fields × 10^decimals are whole; over the common denominator perDegree × 10^decimals.
  const int decimals = std::max({degrees.Decimals, minutes.Decimals, 0});
  const TWide perDegree = input.Tenths ? 600 : 60;
  const TWide numerator =
      1000 * (degrees.Numerator * power(decimals - degrees.Decimals) * perDegree +
              minutes.Numerator * power(decimals - minutes.Decimals));
  const TWide denominator = perDegree * power(decimals);
  const bool negative = numerator < 0;
  const TWide magnitude = negative ? -numerator : numerator;
  TWide n = magnitude / denominator;
  const TWide twice = 2 * (magnitude - n * denominator);
  if (twice > denominator || (twice == denominator && n % 2 != 0)) ++n;
  return static_cast<std::int64_t>(negative ? -n : n);
}

// The table, in a fixed order: minutes with three decimals, every exact half of a thousandth in
// whole and in tenths of minutes, tenths of minutes with a decimal, fractional degrees, and
// random texts of the grammar above.
inline std::vector<TPositionInput> PositionInputs() {
  std::vector<TPositionInput> inputs;
  const auto three = [](int value) {
    const std::string digits = std::to_string(1000 + value);
    return digits.substr(1);
  };
  for (const char* degrees : {"0", "7", "44", "89", "179"}) {
    for (const int minutes : {0, 1, 17, 30, 59}) {
      for (int thousandths = 0; thousandths < 1000; ++thousandths)
        inputs.push_back({degrees, std::to_string(minutes) + "." + three(thousandths), false});
    }
  }
  // Halves of a thousandth of a degree: 0.03 + 0.06 k minutes, 0.3 + 0.6 k tenths.
  for (const char* degrees : {"0", "1", "45", "89", "179", "-12"}) {
    for (int k = 0; k < 1000; ++k) {
      const int hundredths = 3 + 6 * k;
      inputs.push_back({degrees,
                        std::to_string(hundredths / 100) + "." + three(hundredths % 100).substr(1),
                        false});
      const int tenths = 3 + 6 * k;
      inputs.push_back(
          {degrees, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10), true});
    }
  }
  for (const char* degrees : {"0", "44", "179"}) {
    for (int tenths = 0; tenths < 6000; tenths += 1)
      inputs.push_back(
          {degrees, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10), true});
  }
  std::uint32_t seed = 20240601;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int i = 0; i < 10000; ++i) {
    // One draw a statement: the operands of + may be evaluated in any order.
    std::string degrees = std::to_string(next(180)) + ".";
    for (int digit = 0; digit < 4; ++digit)
      degrees += static_cast<char>('0' + next(10));
    inputs.push_back({degrees, std::to_string(next(60)), i % 2 == 0});
  }
  const auto randomText = [&next] {
    std::string text(next(3) == 0 ? 1 : 0, ' ');
    text += std::array{"", "", "-", "+"}[next(4)];
    for (std::uint32_t digits = next(4); digits > 0; --digits)
      text += static_cast<char>('0' + next(10));
    if (next(2) == 0) {
      text += '.';
      for (std::uint32_t digits = next(5); digits > 0; --digits)
        text += static_cast<char>('0' + next(10));
    }
    if (text.find_first_of("0123456789") == std::string::npos)
      text += static_cast<char>('0' + next(10));
    if (next(4) == 0) {
      text += std::array{"e", "E", "e-", "E+"}[next(4)];
      text += static_cast<char>('0' + next(4));
    }
    if (next(3) == 0) text += ' ';
    return text;
  };
  for (int i = 0; i < 10000; ++i) {
    std::string degrees = randomText();
    inputs.push_back({degrees, randomText(), i % 2 == 0});
  }
  return inputs;
}

}  // namespace sondrix::test
