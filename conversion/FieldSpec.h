#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sondrix {

// One column of a layout's table: 1-based first column, width, implied decimal digits.
struct TFieldSpec {
  std::int32_t StartColumn;
  std::int32_t Length;
  std::int32_t Decimals;
};

struct TDecodedField {
  bool IsBlank = false;
  std::string Text;  // the field with its implied point; empty when blank
};

// The texts of blanks only that a layout treats as an empty field.
using TBlankPatterns = std::span<const std::string_view>;

// The text of columns start..start+length-1 of the line, clamped to the line. Never fails.
std::string_view ColumnText(std::string_view line, std::int64_t startColumn, std::int64_t length);

// Cuts the field, tests it against the blank patterns and inserts the implied "." at its fixed
// place. Never trims, never validates.
TDecodedField DecodeField(std::string_view line, const TFieldSpec& spec, TBlankPatterns blanks);

// The two steps of DecodeField, for callers that append the text where it is needed instead of
// building a TDecodedField for every field.
bool IsBlankField(std::string_view field, TBlankPatterns blanks);
// Appends the field with its implied "." (the Text of a field that is not blank).
void AppendFieldText(std::string& out, std::string_view field, const TFieldSpec& spec);

}  // namespace sondrix
