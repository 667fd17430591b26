#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sondrix::fuzz {

// A broken invariant: say which, then abort so the fuzzer keeps the input. Not assert(): the
// targets are built with NDEBUG.
inline void Check(bool holds, std::string_view invariant, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(invariant.size()),
               invariant.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

// Bytes with the unprintable ones escaped, for the detail of a broken invariant.
inline std::string Printable(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '\\' && c != '"') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

}  // namespace sondrix::fuzz
