#include "MessageCatalog.h"

#include <algorithm>
#include <array>
#include <vector>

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
  return FillTemplate(Translated(language, english), {arguments.begin(), arguments.size()});
}

std::string Formatted(TLanguage language, const TMessageText& message) {
  std::vector<std::string_view> arguments;
  arguments.reserve(message.Arguments.size());
  for (const TMessageArgument& argument : message.Arguments) {
    arguments.push_back(argument.IsWord ? Translated(language, argument.Text) : argument.Text);
  }
  return FillTemplate(Translated(language, message.Template), arguments);
}

std::span<const std::string_view> CatalogKeys() {
  return Keys;
}

}  // namespace sondrix
