// ParseInteger over arbitrary texts, against the C library's reading of the same digits once the
// text has been matched to the integer grammar by hand; and the branch-free reading of fields of
// blanks and digits against both.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/ConversionError.h"
#include "numbers/ParseNumber.h"

using sondrix::fuzz::Check;
using sondrix::fuzz::Printable;

namespace {

bool AllOf(std::string_view text, int (*isClass)(int)) {
  for (const char c : text) {
    if (isClass(static_cast<unsigned char>(c)) == 0) return false;
  }
  return !text.empty();
}

int IsDecimal(int c) {
  return c >= '0' && c <= '9';
}
int IsHex(int c) {
  return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Blanks, a sign, then decimal digits or a prefixed hexadecimal number, and nothing else;
// decimal within 32 bits signed, hexadecimal within 32 bits read as two's complement.
std::optional<std::int32_t> Reference(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (AllOf(text, IsDecimal)) {
    const std::string digits = (negative ? "-" : "") + std::string(text);
    errno = 0;
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!text.starts_with(prefix)) continue;
    const std::string digits(text.substr(prefix.size()));
    if (!AllOf(digits, IsHex)) return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 16);
    if (errno == ERANGE || value > UINT32_MAX) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> expected = Reference(text);
  const std::optional<std::int32_t> got = sondrix::TryParseInteger(text);
  Check(got == expected, "TryParseInteger agrees with the reference",
        Printable(text) + ": got " + (got ? std::to_string(*got) : "failure") + ", expected " +
            (expected ? std::to_string(*expected) : "failure"));
  try {
    Check(sondrix::ParseInteger(text) == expected, "ParseInteger returns the value");
  } catch (const sondrix::TConversionError&) {
    Check(!expected, "ParseInteger raises only for a text that is no integer");
  }
  // Fields of up to 8 bytes also take the branch-free reading of blanks and digits, which gives
  // the same value for such a field and nothing for any other; the bytes before the field are
  // digits, which must not count.
  if (size >= 1 && size <= 8) {
    std::string eight(8 - size, '9');
    eight += text;
    std::uint64_t lastEight = 0;
    std::memcpy(&lastEight, eight.data(), sizeof lastEight);
    const std::uint32_t digits = sondrix::BlankDigitsValue(lastEight, size);
    const std::size_t first = text.find_first_not_of(' ');
    const bool blanksThenDigits =
        first != std::string_view::npos &&
        text.find_first_not_of("0123456789", first) == std::string_view::npos;
    Check((digits != sondrix::NotBlankDigits) == blanksThenDigits,
          "BlankDigitsValue takes blanks and digits alone", Printable(text));
    Check(digits == sondrix::NotBlankDigits ||
              (expected && std::int64_t{*expected} == std::int64_t{digits}),
          "BlankDigitsValue agrees with the reference", Printable(text));
    const std::uint32_t allDigits = sondrix::DigitsValue(lastEight, size);
    Check((allDigits != sondrix::NotBlankDigits) ==
              (text.find_first_not_of("0123456789") == std::string_view::npos),
          "DigitsValue takes digits alone", Printable(text));
    Check(allDigits == sondrix::NotBlankDigits || allDigits == digits,
          "DigitsValue agrees with BlankDigitsValue", Printable(text));
  }
  return 0;
}
