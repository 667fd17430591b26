#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/ConversionError.h"
#include "numbers/ParseNumber.h"

namespace sondrix {
namespace {

struct TIntegerCase {
  std::string_view Text;
  std::optional<std::int32_t> Value;
};

TEST(ParseInteger, AcceptsOnlyTheIntegerGrammar) {
  const TIntegerCase cases[] = {
      {" 5", 5},
      {"05", 5},
      {"-7", -7},
      {"+07", 7},
      {"$1A", 26},
      {"x1a", 26},
      {"X10", 16},
      {"0x1F", 31},
      {"0XfF", 255},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0000000000002147483647", 2147483647},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      {"$000000000001", 1},
      {"   -12", -12},
      {"5 ", std::nullopt},
      {"  ", std::nullopt},
      {"", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1.0", std::nullopt},
      {"- 5", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$100000000", std::nullopt},
      {"\t5", std::nullopt},
      {"5a", std::nullopt},
      {"++5", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const TIntegerCase& c : cases) {
    SCOPED_TRACE("'" + std::string(c.Text) + "'");
    EXPECT_EQ(TryParseInteger(c.Text), c.Value);
    if (c.Value) {
      EXPECT_EQ(ParseInteger(c.Text), *c.Value);
    } else {
      EXPECT_THROW(ParseInteger(c.Text), TConversionError);
    }
  }
}

// A double as a real, exactly.
TReal Exact(double value) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  if (significand == 0) return {std::signbit(value), 0, 0};
  return {std::signbit(value), significand, exponent - 64};
}

struct TRealCase {
  std::string_view Text;
  std::string_view Separator;
  std::optional<TReal> Value;
};

TEST(ParseReal, AcceptsOnlyTheRealGrammar) {
  const TRealCase cases[] = {
      {" 5", ".", Exact(5)},
      {"5 ", ".", Exact(5)},
      {"05", ".", Exact(5)},
      {".5", ".", Exact(0.5)},
      {"5.", ".", Exact(5)},
      {".", ".", Exact(0)},
      {"2E1", ".", Exact(20)},
      {"5E", ".", Exact(5)},
      // The real nearest to 0.15.
      {"-1.5e-1", ".", TReal{true, 0x999999999999999A, -66}},
      {"+034", ".", Exact(34)},
      {"  -5  ", ".", Exact(-5)},
      {"1,5", ",", Exact(1.5)},
      {"1,5", ".", std::nullopt},
      {"1.5", ",", std::nullopt},
      {"E5", ".", std::nullopt},
      {"", ".", std::nullopt},
      {"   ", ".", std::nullopt},
      {"-", ".", std::nullopt},
      {"1.2.3", ".", std::nullopt},
      {"1e5x", ".", std::nullopt},
      {"\t1", ".", std::nullopt},
      {"1 2", ".", std::nullopt},
      {"1e99999", ".", std::nullopt},
      {"1e-99999", ".", Exact(0)},
      {"-1e-99999", ".", Exact(-0.0)},
      {"1\xc2\xa0"
       "5",
       "\xc2\xa0", Exact(1.5)},
      {"123456789012345678", ".", RealOf(123456789012345678)},
  };
  for (const TRealCase& c : cases) {
    SCOPED_TRACE("'" + std::string(c.Text) + "' with '" + std::string(c.Separator) + "'");
    const std::optional<TReal> value = TryParseReal(c.Text, c.Separator);
    ASSERT_EQ(value.has_value(), c.Value.has_value());
    if (c.Value) {
      EXPECT_EQ(*value, *c.Value);
      EXPECT_EQ(ParseReal(c.Text, c.Separator), *c.Value);
    } else {
      EXPECT_THROW(ParseReal(c.Text, c.Separator), TConversionError);
    }
  }
}

// Correct rounding to 64 significant bits, to nearest with ties to even, however the digits are
// spelt: on the short path, and on the long one for many digits, exponents far out, the least
// reals and the largest.
TEST(ParseReal, RoundsCorrectly) {
  constexpr std::uint64_t Top = std::uint64_t{1} << 63;
  constexpr TReal Tenth{false, 0xCCCCCCCCCCCCCCCD, -67};
  const TRealCase cases[] = {
      {"0.1", ".", Tenth},
      {"1e-1", ".", Tenth},
      {"0.10000000000000000000000000000", ".", Tenth},
      {"100e-3", ".", Tenth},
      {"0.0000000000000000000000000000001e30", ".", Tenth},
      {"30.5", ".", Exact(30.5)},
      {"-0", ".", Exact(-0.0)},
      {"-0.000e5", ".", Exact(-0.0)},
      // 1 + 10^-19 lies above the half of 2^-63 past 1; 1 + 5 × 10^-20 below it.
      {"1.0000000000000000001", ".", TReal{false, Top | 1, -63}},
      {"1.00000000000000000005", ".", Exact(1)},
      // 2^64 + 1 and 2^64 + 3 are halves between reals: to the even one; a digit past a half
      // rounds up.
      {"18446744073709551617", ".", TReal{false, Top, -63 + 64}},
      {"18446744073709551619", ".", TReal{false, Top | 2, -63 + 64}},
      {"18446744073709551617.000000000000000000001", ".", TReal{false, Top | 1, -63 + 64}},
      {"1844674407370955161.7e1", ".", TReal{false, Top, -63 + 64}},
      // 2^-63 written out in full.
      {"0.000000000000000000108420217248550443400745280086994171142578125", ".",
       TReal{false, Top, -126}},
      // A far exponent: 10^400.
      {"1e400", ".", TReal{false, 0xDA763FC8CB9FF9E6, 1328 - 63}},
      // The least real, 2^-16445, and halves of it: 10^-4951 rounds to zero, 2 × 10^-4951 up.
      {"3.6e-4951", ".", TReal{false, Top, -16445 - 63}},
      {"2e-4951", ".", TReal{false, Top, -16445 - 63}},
      {"1e-4951", ".", Exact(0)},
      // The largest real, (2 - 2^-63) × 2^16383, and just past the half above it.
      {"1.18973149535723176502e4932", ".", TReal{false, ~std::uint64_t{0}, 16383 - 63}},
      {"1.189731495357231765050e4932", ".", TReal{false, ~std::uint64_t{0}, 16383 - 63}},
      {"1.189731495357231765054e4932", ".", std::nullopt},
      {"1e4933", ".", std::nullopt},
  };
  for (const TRealCase& c : cases) {
    SCOPED_TRACE("'" + std::string(c.Text) + "'");
    EXPECT_EQ(TryParseReal(c.Text, c.Separator), c.Value);
  }
}

// The fallback for from_chars of doubles: the decimal texts of its general format, whole.
TEST(ParseDouble, ReadsFromCharsDecimalTexts) {
  struct TCase {
    std::string_view Text;
    std::optional<double> Value;
  };
  const TCase cases[] = {
      {"12.5", 12.5},
      {"-0.05", -0.05},
      {"12.", 12.0},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"25E-1", 2.5},
      {"1e+2", 100.0},
      {"-0", -0.0},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e309", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5e", std::nullopt},
      {"5e+", std::nullopt},
      {"e5", std::nullopt},
      {"1,5", std::nullopt},
      {"1.2.3", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("'" + std::string(c.Text) + "'");
    const std::optional<double> value = ParseDouble(c.Text);
    ASSERT_EQ(value.has_value(), c.Value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.Value);
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.Value));
    }
  }
}

#if defined(__cpp_lib_to_chars)
// Against the library's own from_chars, on random texts of digits, points, exponent letters and
// signs whose values are normal doubles.
TEST(ParseDouble, AgreesWithTheLibrarysFromChars) {
  std::uint32_t seed = 99;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text = next(8) == 0 ? "-" : "";
    for (std::uint32_t digits = next(next(4) == 0 ? 30 : 8); digits > 0; --digits)
      text += static_cast<char>('0' + next(10));
    if (next(2) == 0) {
      text += '.';
      for (std::uint32_t digits = next(12); digits > 0; --digits)
        text += static_cast<char>('0' + next(10));
    }
    if (next(3) == 0) {
      text += std::array{"e", "E", "e-", "e+"}[next(4)];
      if (next(20) != 0) text += std::to_string(next(250));
    }
    double expected = 0.0;
    const char* const last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, expected);
    const bool whole = error == std::errc{} && stop == last;
    const std::optional<double> value = ParseDouble(text);
    const bool same =
        value.has_value() == whole &&
        (!whole || (*value == expected && std::signbit(*value) == std::signbit(expected)));
    if (!same && ++mismatches <= 10) {
      ADD_FAILURE() << "'" << text
                    << "': " << (value ? std::to_string(*value) : std::string("nothing"))
                    << ", expected " << (whole ? std::to_string(expected) : std::string("nothing"));
    }
  }
  EXPECT_EQ(mismatches, 0);
}
#endif

// The 8 bytes that end with `field`, the bytes before it taken from `before`.
std::uint64_t LastEight(std::string_view field, std::string_view before) {
  std::string bytes = std::string(before) + std::string(field);
  bytes = bytes.substr(bytes.size() - 8);
  std::uint64_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

// Every text of up to three bytes over an alphabet of the characters around digits and blanks,
// and some of seven and eight: the fields the word readings below are checked on, at their own
// widths, whatever lies before them.
std::vector<std::string> FieldTexts() {
  const std::string alphabet = {' ', '0', '1',    '5',    '9',    '/',    ':',
                                '+', '-', 'x',    '$',    '.',    '\t',   '\0',
                                'A', 'p', '\x80', '\xB0', '\xF9', '\x10', '\xD0'};
  std::vector<std::string> texts;
  for (const char a : alphabet) {
    texts.emplace_back(1, a);
    for (const char b : alphabet) {
      texts.push_back(std::string{a, b});
      for (const char c : alphabet)
        texts.push_back(std::string{a, b, c});
    }
  }
  for (const char* wide : {"12345678", "99999999", "00000000", "       7", "      70", " 1234567",
                           "1234 567", "       ", "        ", "-1234567", "0x123456", "  12  34",
                           "0012345", "9999999", "5", "12345/78", "1234567:", "\xF9\xF9\xF9"}) {
    texts.emplace_back(wide);
  }
  return texts;
}

// A reading of fields from the word that ends with them gives what ParseInteger gives for the
// fields it takes (`takes`) and NotBlankDigits for any other.
template <class TRead, class TTakes>
void ExpectFieldReading(TRead read, TTakes takes) {
  int mismatches = 0;
  for (const std::string_view before :
       {"        ", "99999999", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}) {
    for (const std::string& text : FieldTexts()) {
      // -1 for nothing.
      const std::optional<std::int32_t> parsed = TryParseInteger(text);
      const std::int64_t expected = takes(text) ? parsed.value_or(-1) : -1;
      const std::uint32_t got = read(LastEight(text, before), text.size());
      const std::int64_t value = got != NotBlankDigits ? std::int64_t{got} : -1;
      if (value != expected && ++mismatches <= 10)
        ADD_FAILURE() << "'" << text << "' after '" << before << "': " << value << ", expected "
                      << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FieldWords, BlankDigitsValueTakesBlanksThenDigits) {
  ExpectFieldReading(BlankDigitsValue, [](const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first != std::string::npos &&
           text.find_first_not_of("0123456789", first) == std::string::npos;
  });
}

TEST(FieldWords, DigitsValueTakesDigitsAlone) {
  ExpectFieldReading(DigitsValue, [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  });
}

}  // namespace
}  // namespace sondrix
