#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "MessageCatalog.h"

namespace sondrix::cli {

// The language of this process's messages, chosen once at start from the environment, as the C
// library's locale is; English until then. Log files and JSON keep English, which scripts read.
void ChooseMessageLanguage(TLanguage language);
TLanguage MessageLanguage();

// An English text, or a template with {1}, {2}, ..., in the language of the messages.
std::string Tr(std::string_view english, std::initializer_list<std::string_view> arguments = {});
std::string Tr(const TMessageText& message);

}  // namespace sondrix::cli
