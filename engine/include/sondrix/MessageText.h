#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sondrix {

// A text for the user as an English template with {1}, {2}, ... and its arguments, so that a
// host can show it in the user's language: the engine itself speaks English only. An argument
// is a name (a path, a field's text) shown as it stands, or a word of the template's language.
struct TMessageArgument {
  std::string Text;
  bool IsWord = false;  // a host translates it as it does the template
};

struct TMessageText {
  std::string_view Template;  // empty: no message
  std::vector<TMessageArgument> Arguments;

  bool Empty() const { return Template.empty(); }
  // The English text, every argument in place.
  std::string English() const;
};

// `text` with {N} replaced by the Nth argument (from 1); other braces stay as they are.
std::string FillTemplate(std::string_view text, std::span<const std::string_view> arguments);

}  // namespace sondrix
