#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sondrix::cli {

// Paths are UTF-8 throughout the program; Windows names files in UTF-16, which a path made from a
// plain string would take for the ANSI code page. On POSIX both keep the bytes as they are.
inline std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace sondrix::cli
