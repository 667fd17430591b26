#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "sondrix/MessageText.h"

namespace sondrix {

// The languages the messages are written in. A text's English form is its key, as a message
// catalog's message ids are, so that a text without a translation is still shown, in English.
enum class TLanguage { English, Russian };

// The language of messages for a locale name as the environment gives it ("ru_RU.UTF-8",
// "ru", "C.UTF-8", ""): Russian for a Russian locale, English for every other.
TLanguage LanguageOfLocaleName(std::string_view localeName);

// The text in `language`; the English text itself where the catalog has no translation.
std::string_view Translated(TLanguage language, std::string_view english);

// The translated text with {1}, {2}, ... replaced by `arguments` in turn; a translation may put
// them in another order. An argument is inserted as it stands: never translated or read again.
std::string Formatted(TLanguage language, std::string_view english,
                      std::initializer_list<std::string_view> arguments);

// An engine's message in `language`: its template and its word arguments translated.
std::string Formatted(TLanguage language, const TMessageText& message);

// Every English text the catalog translates, for the tests that check the translations' form.
std::span<const std::string_view> CatalogKeys();

}  // namespace sondrix
