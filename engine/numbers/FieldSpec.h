#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sondrix/LayoutDescription.h"

namespace sondrix {

struct TDecodedField {
  bool IsBlank = false;
  std::string Text;  // the field with its implied point; empty when blank
};

// The texts of blanks only that a layout treats as an empty field.
using TBlankPatterns = std::span<const std::string_view>;

// Cuts the field, tests it against the blank patterns and inserts the implied "." at its fixed
// place. Never trims, never validates.
TDecodedField DecodeField(std::string_view line, const TFieldSpec& spec, TBlankPatterns blanks);

// The steps of DecodeField, for callers that put the text where it is needed instead of
// building a TDecodedField for every field. Inline: they run for every field of every record.

// True when the field equals one of the patterns, byte for byte.
inline bool IsBlankField(std::string_view field, TBlankPatterns blanks) {
  bool blank = false;
  for (const std::string_view pattern : blanks) {
    if (pattern.size() != field.size()) continue;
    // Every byte is compared: an early exit would be a branch that the data decides.
    unsigned difference = 0;
    for (std::size_t i = 0; i < field.size(); ++i)
      difference |= static_cast<unsigned char>(field[i] ^ pattern[i]);
    blank = blank || difference == 0;
  }
  return blank;
}

// The size of the Text of a field that is not blank: the field and its implied ".".
inline std::size_t FieldTextSize(std::string_view field, const TFieldSpec& spec) {
  return field.size() + (spec.Decimals > 0 ? 1 : 0);
}

// Copies that Text to `out`, which has room for FieldTextSize characters; returns the end.
inline char* CopyFieldText(std::string_view field, const TFieldSpec& spec, char* out) {
  // The point's place comes from the table, not from how much of the field the line holds.
  const std::size_t split =
      spec.Decimals > 0
          ? std::min(static_cast<std::size_t>(std::max(spec.Length - spec.Decimals, 0)),
                     field.size())
          : field.size();
  // Fields are a few characters wide: byte by byte beats a library call.
  std::size_t i = 0;
  for (; i < split; ++i)
    *out++ = field[i];
  if (spec.Decimals > 0) *out++ = '.';
  for (; i < field.size(); ++i)
    *out++ = field[i];
  return out;
}

}  // namespace sondrix
