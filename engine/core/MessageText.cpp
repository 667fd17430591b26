#include "sondrix/MessageText.h"

namespace sondrix {

std::string FillTemplate(std::string_view text, std::span<const std::string_view> arguments) {
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '1' &&
        text[at + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[at + 1] - '1');
      if (index < arguments.size()) out.append(arguments[index]);
      at += 3;
      continue;
    }
    out += text[at++];
  }
  return out;
}

std::string TMessageText::English() const {
  std::vector<std::string_view> texts;
  texts.reserve(Arguments.size());
  for (const TMessageArgument& argument : Arguments)
    texts.push_back(argument.Text);
  return FillTemplate(Template, texts);
}

}  // namespace sondrix
