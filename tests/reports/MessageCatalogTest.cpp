#include "MessageCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace sondrix {
namespace {

TEST(MessageCatalog, LanguageFollowsTheLocaleName) {
  const struct {
    std::string_view Name;
    TLanguage Language;
  } cases[] = {
      {"ru_RU.UTF-8", TLanguage::Russian}, {"ru_UA.UTF-8", TLanguage::Russian},
      {"ru", TLanguage::Russian},          {"ru_RU@euro", TLanguage::Russian},
      {"C.UTF-8", TLanguage::English},     {"C", TLanguage::English},
      {"POSIX", TLanguage::English},       {"", TLanguage::English},
      {"en_GB.UTF-8", TLanguage::English}, {"rue_UA", TLanguage::English},
      {"de_DE.UTF-8", TLanguage::English},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageOfLocaleName(c.Name), c.Language) << c.Name;
  }
}

TEST(MessageCatalog, TranslatesKnownTextsAndKeepsOthersInEnglish) {
  EXPECT_EQ(Translated(TLanguage::Russian, "the disk is full"), "диск заполнен");
  EXPECT_EQ(Translated(TLanguage::English, "the disk is full"), "the disk is full");
  EXPECT_EQ(Translated(TLanguage::Russian, "no such text in the catalog"),
            "no such text in the catalog");
}

TEST(MessageCatalog, FormattedPutsArgumentsWhereTheTranslationWantsThem) {
  EXPECT_EQ(Formatted(TLanguage::English, "The target {1} cannot be written: {2}.",
                      {"out/st.txt", "the disk is full"}),
            "The target out/st.txt cannot be written: the disk is full.");
  // The batch summary puts the count after the word in Russian.
  EXPECT_EQ(Formatted(TLanguage::Russian, "{1} wrong format", {"3"}), "неверный формат: 3");
  // An argument is never read as a placeholder or translated.
  EXPECT_EQ(Formatted(TLanguage::Russian, "{1} names no file", {"'{2} the disk is full'"}),
            "'{2} the disk is full' не называет файла");
  // Braces that are no placeholder stay.
  EXPECT_EQ(Formatted(TLanguage::English, "{x} {0} {1", {"a"}), "{x} {0} {1");
}

// Every translation takes the same arguments as its key, so none is lost or shown twice.
TEST(MessageCatalog, EveryTranslationUsesItsKeysPlaceholders) {
  const auto placeholders = [](std::string_view text) {
    std::multiset<char> found;
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
      if (text[at] == '{' && text[at + 2] == '}' && text[at + 1] >= '1' && text[at + 1] <= '9')
        found.insert(text[at + 1]);
    }
    return found;
  };
  std::set<std::string_view> seen;
  for (const std::string_view key : CatalogKeys()) {
    EXPECT_TRUE(seen.insert(key).second) << "twice in the catalog: " << key;
    const std::string_view russian = Translated(TLanguage::Russian, key);
    EXPECT_FALSE(russian.empty()) << key;
    EXPECT_EQ(placeholders(russian), placeholders(key)) << key;
    // A translation ends as its key does, so that the report's added full stop is right.
    EXPECT_EQ(russian.ends_with('.'), key.ends_with('.')) << key;
  }
}

}  // namespace
}  // namespace sondrix
