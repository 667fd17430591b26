#include "numbers/Coordinates.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "PositionTable.h"
#include "TestSupport.h"
#include "core/ConversionError.h"

namespace sondrix {
namespace {

// n thousandths (n >= 0) in shortest decimal form, by integer arithmetic only: 44333 ->
// "44.333", 45250 -> "45.25", 12000 -> "12". Writes into `text`, reusing its storage.
void ThousandthsText(std::int64_t n, std::string& text) {
  text = std::to_string(n / 1000);
  const auto fraction = static_cast<int>(n % 1000);
  if (fraction == 0) return;
  text += '.';
  text += static_cast<char>('0' + fraction / 100);
  if (fraction % 100 != 0) text += static_cast<char>('0' + fraction / 10 % 10);
  if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
}

// The numerator over the denominator, rounded to the nearest integer; no exact half reaches it.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  return (2 * numerator + denominator) / (2 * denominator);
}

std::string PositionText(std::string_view degrees, std::string_view minutes, TMinutesUnit unit,
                         bool negate = false, std::string_view separator = ".") {
  double value =
      RoundToThousandths(DecimalDegrees(ParseReal(degrees, "."), ParseReal(minutes, "."), unit));
  if (negate) value *= -1.0;
  return NumberText(value, separator);
}

TEST(CoordinatesTest, EveryThousandthOfWholeDegreesIsWrittenExactly) {
  struct TSweep {
    TMinutesUnit Unit;
    std::int64_t MinutesCount;  // minutes fields 0 .. MinutesCount - 1
    std::int64_t PerDegree;     // field units per degree
  };
  const TSweep sweeps[] = {{TMinutesUnit::WholeMinutes, 100, 60},
                           {TMinutesUnit::TenthsOfMinutes, 1000, 600}};
  std::string expected;
  for (const TSweep& sweep : sweeps) {
    int mismatches = 0;
    for (std::int64_t degrees = 0; degrees < 1000; ++degrees) {
      for (std::int64_t minutes = 0; minutes < sweep.MinutesCount; ++minutes) {
        const std::int64_t thousandths =
            RoundedQuotient((degrees * sweep.PerDegree + minutes) * 1000, sweep.PerDegree);
        ThousandthsText(thousandths, expected);
        const double rounded = RoundToThousandths(
            DecimalDegrees(RealOf(static_cast<std::uint64_t>(degrees)),
                           RealOf(static_cast<std::uint64_t>(minutes)), sweep.Unit));
        const std::string text = NumberText(rounded, ".");
        // The hemisphere rule's product, written with its sign and the same digits.
        const std::string negated = NumberText(rounded * -1.0, ".");
        const bool signOk = thousandths == 0
                                ? negated == "0"
                                : negated.size() == text.size() + 1 && negated[0] == '-' &&
                                      negated.compare(1, text.size(), text) == 0;
        if ((text != expected || !signOk) && ++mismatches <= 10) {
          ADD_FAILURE() << degrees << " degrees " << minutes << " (unit "
                        << static_cast<int>(sweep.Unit) << "): " << text << " / " << negated
                        << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(CoordinatesTest, WorkedPositions) {
  constexpr auto Whole = TMinutesUnit::WholeMinutes;
  constexpr auto Tenths = TMinutesUnit::TenthsOfMinutes;
  struct TCase {
    const char* Degrees;
    const char* Minutes;
    TMinutesUnit Unit;
    bool Negate;  // the hemisphere letter matched
    const char* Separator;
    const char* Expected;
  };
  const TCase cases[] = {
      {"44", "30", Whole, false, ".", "44.5"},
      {"44", "20", Whole, false, ".", "44.333"},
      {"44", "40", Whole, false, ".", "44.667"},
      {"44", "59", Whole, false, ".", "44.983"},
      {"5", "1", Whole, false, ".", "5.017"},
      {"12", "0", Whole, false, ".", "12"},
      {"179", "59", Whole, true, ".", "-179.983"},
      {"0", "0", Whole, true, ".", "0"},
      {"-5", "30", Whole, false, ".", "-4.5"},
      {"44", "305", Tenths, false, ".", "44.508"},
      {"34", "127", Tenths, false, ".", "34.212"},
      {"0", "1", Tenths, false, ".", "0.002"},
      // Comma separator: coordinates take the user's separator.
      {"179", "59", Whole, true, ",", "-179,983"},
      {"44", "30", Whole, false, ",", "44,5"},
      // A separator of more than one byte goes in whole.
      {"44", "30", Whole, false, "\xD9\xAB",
       "44\xD9\xAB"
       "5"},
      // Negative degrees with positive minutes, and negated by a west letter.
      {"-5", "30", Whole, true, ".", "4.5"},
      {"-179", "59", Whole, false, ".", "-178.017"},
      // Minutes of 60 or more are used as they stand.
      {"44", "75", Whole, false, ".", "45.25"},
      {"0", "99", Whole, false, ".", "1.65"},
      {"0", "999", Tenths, true, ".", "-1.665"},
      // Zero with a south or west letter: negative zero, written without a sign.
      {"0", "0", Tenths, true, ".", "0"},
      {"-0.0", "0", Whole, false, ".", "0"},
      // Degrees fields may hold fractions; the result still keeps three decimals at most.
      {"44.9999", "0", Whole, false, ".", "45"},
      {"0.0004", "0", Whole, true, ".", "0"},
      {"0.0005", "0", Whole, false, ".", "0.001"},
      {"999", "99", Whole, true, ".", "-1000.65"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(PositionText(c.Degrees, c.Minutes, c.Unit, c.Negate, c.Separator), c.Expected)
        << c.Degrees << " degrees " << c.Minutes;
  }
}

TEST(CoordinatesTest, NegatedZeroIsNegativeZeroButWrittenAsZero) {
  const double rounded =
      RoundToThousandths(DecimalDegrees(RealOf(0), RealOf(0), TMinutesUnit::WholeMinutes));
  const double negated = rounded * -1.0;
  EXPECT_TRUE(std::signbit(negated));
  EXPECT_EQ(NumberText(negated, "."), "0");
  // A small negative value rounds to zero thousandths, which is "0" too.
  EXPECT_EQ(NumberText(RoundToThousandths(-0.0004), "."), "0");
}

TEST(CoordinatesTest, RoundingToThousandthsTiesGoToEven) {
  struct TCase {
    double Value;
    double Expected;
  };
  // Exact halves of a thousandth in binary: 0.0005 is not one, but k/2048 values with a
  // thousandths remainder of exactly one half are, e.g. 0.0625 = 62.5 thousandths.
  const TCase cases[] = {
      {0.0625, 0.062},      {0.1875, 0.188},        {-0.0625, -0.062},
      {44.3333333, 44.333}, {-44.6666666, -44.667}, {1e9 + 0.0005, 1e9},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RoundToThousandths(c.Value), c.Expected) << c.Value;
  }
}

TEST(CoordinatesTest, OverflowsFail) {
  // The largest real, (2 - 2^-63) × 2^16383.
  constexpr TReal Huge{false, ~std::uint64_t{0}, 16383 - 63};
  const TReal tooLargeForADouble = ParseReal("1e400", ".");
  std::feclearexcept(FE_ALL_EXCEPT);
  // Overflow when the sum is rounded to a double.
  EXPECT_THROW(DecimalDegrees(tooLargeForADouble, RealOf(0), TMinutesUnit::WholeMinutes),
               TConversionError);
  EXPECT_THROW(DecimalDegrees(RealOf(0), ParseReal("1e402", "."), TMinutesUnit::TenthsOfMinutes),
               TConversionError);
  // Overflow in the sum itself.
  EXPECT_THROW(DecimalDegrees(Huge, Huge, TMinutesUnit::WholeMinutes), TConversionError);
  // Huge fields that cancel exactly still make a position: 2^1330 degrees, -60 × 2^1330 minutes.
  const TReal power{false, std::uint64_t{1} << 63, 1330 - 63};
  const TReal sixtyPowers{true, std::uint64_t{60} << 58, 1330 - 58};
  EXPECT_EQ(DecimalDegrees(power, sixtyPowers, TMinutesUnit::WholeMinutes), 0.0);
  // Thousandths beyond a signed 64-bit integer, NaN and infinity cannot be rounded.
  EXPECT_THROW(RoundToThousandths(1e17), TConversionError);
  EXPECT_THROW(RoundToThousandths(9.3e15), TConversionError);
  EXPECT_THROW(RoundToThousandths(std::numeric_limits<double>::quiet_NaN()), TConversionError);
  EXPECT_THROW(RoundToThousandths(-std::numeric_limits<double>::infinity()), TConversionError);
  // The largest values whose thousandths still fit are fine; the next doubles are not.
  EXPECT_EQ(RoundToThousandths(9e15), 9e15);
  EXPECT_EQ(RoundToThousandths(-9223372036854774.0), -9223372036854774.0);
  EXPECT_THROW(RoundToThousandths(9223372036854776.0), TConversionError);
  EXPECT_THROW(RoundToThousandths(-9223372036854776.0), TConversionError);
  // The integer steps raise no floating-point flag.
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

TEST(CoordinatesTest, LeavesTheCallersEnvironmentAsItWas) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_DIVBYZERO);

  // Upward rounding would give a different double for 1/60 and 63 thousandths for 62.5.
  EXPECT_EQ(DecimalDegrees(RealOf(0), RealOf(1), TMinutesUnit::WholeMinutes), 0.016666666666666666);
  EXPECT_EQ(RoundToThousandths(0.0625), 0.062);
  EXPECT_THROW(DecimalDegrees(ParseReal("1e400", "."), RealOf(0), TMinutesUnit::WholeMinutes),
               TConversionError);

  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), FE_DIVBYZERO);
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

// A large table of fields (PositionTable.h) against the texts written when positions were computed
// in the x86 extended format itself: the departures file holds those that differ from the exactly
// rounded thousandths (nearly all at exact halves, which that format's roundings sent either way),
// and elsewhere the exact rounding is what was written.
TEST(CoordinatesTest, TableGivesTheTextsOfTheExtendedFormat) {
  using TKey = std::tuple<std::string, std::string, bool>;
  std::map<TKey, std::string> departures;
  std::istringstream lines(test::ReadFile(SONDRIX_ENGINE_TEST_DATA "/position-departures.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::string fields[4];
    std::istringstream parts(line);
    for (std::string& field : fields)
      std::getline(parts, field, '|');
    departures[{fields[0], fields[1], fields[2] == "t"}] = fields[3];
  }
  ASSERT_GT(departures.size(), 1000u);

  std::set<TKey> departed;
  int mismatches = 0;
  std::string exact;
  for (const test::TPositionInput& input : test::PositionInputs()) {
    const std::int64_t n = test::ExactThousandths(input);
    ThousandthsText(n < 0 ? -n : n, exact);
    if (n < 0) exact.insert(0, "-");
    std::string expected = exact;
    if (const auto found = departures.find({input.Degrees, input.Minutes, input.Tenths});
        found != departures.end()) {
      expected = found->second;
      departed.insert(found->first);
    }
    const TMinutesUnit unit =
        input.Tenths ? TMinutesUnit::TenthsOfMinutes : TMinutesUnit::WholeMinutes;
    const std::string text =
        sondrix::PositionText(input.Degrees, input.Minutes, unit, "N", 'S', ".");
    if (text != expected && ++mismatches <= 10) {
      ADD_FAILURE() << "'" << input.Degrees << "' degrees '" << input.Minutes << "' "
                    << (input.Tenths ? "tenths" : "minutes") << ": " << text << ", expected "
                    << expected << " (exactly " << exact << ")";
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Every departure is one of the table's inputs.
  EXPECT_EQ(departed.size(), departures.size());
}

TEST(CoordinatesTest, NumberTextGeneralFormat) {
  struct TCase {
    double Value;
    const char* Separator;
    const char* Expected;
  };
  const TCase cases[] = {
      {0.0, ".", "0"},
      {-0.0, ",", "0"},
      {12, ".", "12"},
      {-4.5, ",", "-4,5"},
      {0.1 + 0.2, ".", "0.3"},  // 15 digits hide the representation error
      {0.001, ".", "0.001"},
      {0.0001, ".", "0.0001"},  // the smallest magnitude still without exponent
      {999999999999999, ".", "999999999999999"},
      {123456789012345.6, ".", "123456789012346"},
      {999999.9999999999, ".", "1000000"},  // rounding to 15 digits carries into a new digit
      {1e15, ".", "1E15"},
      {-1.5e20, ",", "-1,5E20"},
      {0.00001, ".", "1E-5"},
      {1.25e-7, "\xD9\xAB",
       "1\xD9\xAB"
       "25E-7"},
      {123456789012345678.0, ".", "1.23456789012346E17"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(NumberText(c.Value, c.Separator), c.Expected) << c.Value;
  }
}

}  // namespace
}  // namespace sondrix
