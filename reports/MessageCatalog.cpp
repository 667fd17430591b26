#include "MessageCatalog.h"

#include <algorithm>
#include <array>

namespace sondrix {

namespace {

struct TTranslation {
  std::string_view English;
  std::string_view Russian;
};

// clang-format off
constexpr TTranslation Translations[] = {
#include "MessageCatalogRussian.inc"
};
// clang-format on

constexpr std::array<std::string_view, std::size(Translations)> Keys = [] {
  std::array<std::string_view, std::size(Translations)> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i)
    keys[i] = Translations[i].English;
  return keys;
}();

}  // namespace

TLanguage LanguageOfLocaleName(std::string_view localeName) {
  // "ru", "ru_RU", "ru_UA.UTF-8", "ru_RU@...": the language is what stands before '_', '.' or '@'.
  const std::size_t end = localeName.find_first_of("_.@");
  const std::string_view language = localeName.substr(0, end);
  return language == "ru" ? TLanguage::Russian : TLanguage::English;
}

std::string_view Translated(TLanguage language, std::string_view english) {
  if (language == TLanguage::English) return english;
  const auto found =
      std::find_if(std::begin(Translations), std::end(Translations),
                   [english](const TTranslation& t) { return t.English == english; });
  return found == std::end(Translations) ? english : found->Russian;
}

std::string Formatted(TLanguage language, std::string_view english,
                      std::initializer_list<std::string_view> arguments) {
  const std::string_view text = Translated(language, english);
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t at = 0; at < text.size();) {
    // "{N}" with one digit N from 1: the Nth argument; any other brace is text.
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '1' &&
        text[at + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[at + 1] - '1');
      if (index < arguments.size()) out.append(*(arguments.begin() + index));
      at += 3;
      continue;
    }
    out += text[at++];
  }
  return out;
}

std::span<const std::string_view> CatalogKeys() {
  return Keys;
}

}  // namespace sondrix
