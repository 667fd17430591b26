#include "NamePattern.h"

#include <cstddef>
#include <optional>

namespace sondrix::cli {

namespace {

// The code point at `at`, moving past it; a byte that starts no valid sequence stands for itself.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 1;
  if (length == 1 || at + length > text.size()) {
    ++at;
    return lead;
  }
  char32_t code = lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80U) {
      ++at;
      return lead;
    }
    code = (code << 6) | (next & 0x3FU);
  }
  at += length;
  return code;
}

// Whether `c` is in the set that opens at `at` (just after "["); moves `at` past its "]". None
// when the set does not close: the "[" is then an ordinary character.
std::optional<bool> InSet(std::string_view pattern, std::size_t& at, char32_t c) {
  std::size_t i = at;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    const char32_t low = NextCharacter(pattern, i);
    char32_t high = low;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
      high = NextCharacter(pattern, i);
    }
    if (low <= c && c <= high) found = true;
  }
  if (i >= pattern.size()) return std::nullopt;
  at = i + 1;
  return found != negated;
}

// Whether one character of the pattern at `at` matches `c`, moving past it.
bool OneMatches(std::string_view pattern, std::size_t& at, char32_t c) {
  if (pattern[at] == '?') {
    ++at;
    return true;
  }
  if (pattern[at] == '[') {
    std::size_t after = at + 1;
    if (const std::optional<bool> in = InSet(pattern, after, c)) {
      at = after;
      return *in;
    }
  } else if (pattern[at] == '\\' && at + 1 < pattern.size()) {
    ++at;
  }
  return NextCharacter(pattern, at) == c;
}

}  // namespace

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  // The last "*" and where in the name it started: on a mismatch it takes one character more.
  std::optional<std::size_t> starAt;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = ++p;
      starName = n;
      continue;
    }
    std::size_t nextName = n;
    const char32_t c = NextCharacter(name, nextName);
    std::size_t nextPattern = p;
    if (p < pattern.size() && OneMatches(pattern, nextPattern, c)) {
      p = nextPattern;
      n = nextName;
    } else if (starAt) {
      p = *starAt;
      NextCharacter(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace sondrix::cli
