/*
 * Holds the number readers to their exact grammar by tables of texts with the value each must
 * give, or none. The Try readers answer with an empty optional where their throwing twins raise
 * TConversionError, and both are run on each text. The second half checks the readings that take a
 * field from an 8-byte word: a generated set of texts goes through TryParseInteger and through the
 * word reading, and the two must agree wherever the word reading accepts the field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionError.h"
#include "ParseNumber.h"

namespace sondrix {
namespace {

// An empty Value means the text must be refused.
struct TIntegerCase {
  std::string_view Text;
  std::optional<std::int32_t> Value;
};

TEST(ParseInteger, AcceptsOnlyTheIntegerGrammar) {
  // Blanks may lead but not follow, and a tab is no blank. Hexadecimal digits may fill all 32 bits
  // and are then taken as a signed pattern: $FFFFFFFF is -1, and negating $80000000 gives the same
  // value again. $100000000 needs 33 bits and is refused, while leading zeros count for nothing.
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

struct TRealCase {
  std::string_view Text;
  std::string_view Separator;
  std::optional<long double> Value;
};

TEST(ParseReal, AcceptsOnlyTheRealGrammar) {
  // Unlike integers, reals may have blanks after them, a lone point is zero and an exponent
  // without digits counts as none. Too large a number is refused, but too small a one becomes 0.
  // The separator is a string and may take several bytes, as the two of a UTF-8 no-break space;
  // that literal is split because the 5 would otherwise join the hex escape.
  const TRealCase cases[] = {
      {" 5", ".", 5.0L},
      {"5 ", ".", 5.0L},
      {"05", ".", 5.0L},
      {".5", ".", 0.5L},
      {"5.", ".", 5.0L},
      {".", ".", 0.0L},
      {"2E1", ".", 20.0L},
      {"5E", ".", 5.0L},
      {"-1.5e-1", ".", -0.15L},
      {"+034", ".", 34.0L},
      {"  -5  ", ".", -5.0L},
      {"1,5", ",", 1.5L},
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
      {"1e-99999", ".", 0.0L},
      {"1\xc2\xa0"
       "5",
       "\xc2\xa0", 1.5L},
      {"123456789012345678", ".", 123456789012345678.0L},
  };
  for (const TRealCase& c : cases) {
    SCOPED_TRACE("'" + std::string(c.Text) + "' with '" + std::string(c.Separator) + "'");
    const std::optional<long double> value = TryParseReal(c.Text, c.Separator);
    // Ends the test on a mismatch, since the lines below read both optionals.
    ASSERT_EQ(value.has_value(), c.Value.has_value());
    if (c.Value) {
      EXPECT_EQ(*value, *c.Value);
      EXPECT_EQ(ParseReal(c.Text, c.Separator), *c.Value);
    } else {
      EXPECT_THROW(ParseReal(c.Text, c.Separator), TConversionError);
    }
  }
}

TEST(ParseReal, RoundsLongDigitStringsCorrectly) {
  // 0.1 has no exact binary form: the result must be the extended value nearest to it, however
  // the digits are spelt.
  EXPECT_EQ(ParseReal("0.1", "."), 0.1L);
  EXPECT_EQ(ParseReal("1e-1", "."), 0.1L);
  // Taken as an integer these digits pass 64 bits, so the trailing zeros must not cost precision.
  EXPECT_EQ(ParseReal("0.10000000000000000000000000000", "."), 0.1L);
  EXPECT_EQ(ParseReal("30.5", "."), 30.5L);
  // -0 equals 0 in a comparison, so the sign has to be read from its bit.
  EXPECT_TRUE(std::signbit(ParseReal("-0", ".")));
}

// The 8 bytes that end with `field`, the bytes before it taken from `before`.
std::uint64_t LastEight(std::string_view field, std::string_view before) {
  std::string bytes = std::string(before) + std::string(field);
  // The field "12" after eight nines gives "99999912". With eight bytes in `before` the
  // subtraction cannot go below zero, even for an empty field.
  bytes = bytes.substr(bytes.size() - 8);
  std::uint64_t word = 0;
  std::memcpy(&word, bytes.data(), sizeof word);
  return word;
}

// Every text of up to three bytes over an alphabet of the characters around digits and blanks,
// and some of seven and eight: the fields the word readings below are checked on, at their own
// widths, whatever lies before them.
std::vector<std::string> FieldTexts() {
  // '/' and ':' are the neighbours of '0' and '9'. 'p', 0x10, 0xB0 and 0xD0 share the low four
  // bits of '0', and 0xF9 those of '9', so a reading that looked at these bits alone would take
  // them for digits.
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
  // A reading that ignored the width would show here: "5" after the nines would come out as
  // 99999995.
  for (const std::string_view before :
       {"        ", "99999999", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}) {
    for (const std::string& text : FieldTexts()) {
      // -1 for nothing.
      const std::optional<std::int32_t> parsed = TryParseInteger(text);
      // A text that ParseInteger accepts but `takes` does not, such as "+5", must still give
      // nothing.
      const std::int64_t expected = takes(text) ? parsed.value_or(-1) : -1;
      const std::uint32_t got = read(LastEight(text, before), text.size());
      const std::int64_t value = got != NotBlankDigits ? std::int64_t{got} : -1;
      // Every mismatch is counted but only the first ten are printed, as one wrong mask could fail
      // thousands of texts.
      if (value != expected && ++mismatches <= 10)
        ADD_FAILURE() << "'" << text << "' after '" << before << "': " << value << ", expected "
                      << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FieldWords, BlankDigitsValueTakesBlanksThenDigits) {
  ExpectFieldReading(BlankDigitsValue, [](const std::string& text) {
    // A text of blanks alone has no first digit and is refused, and so is "1 5", where a blank
    // follows a digit.
    const std::size_t first = text.find_first_not_of(' ');
    return first != std::string::npos &&
           text.find_first_not_of("0123456789", first) == std::string::npos;
  });
}

TEST(FieldWords, DigitsValueTakesDigitsAlone) {
  // Here even a leading blank is refused: " 5" is 5 to BlankDigitsValue and nothing to this
  // reading.
  ExpectFieldReading(DigitsValue, [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  });
}

}  // namespace
}  // namespace sondrix
