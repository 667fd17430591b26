#include "FieldSpec.h"

#include <algorithm>

namespace sondrix {

std::string_view ColumnText(std::string_view line, std::int64_t startColumn, std::int64_t length) {
  const auto lineLength = static_cast<std::int64_t>(line.size());
  if (line.empty() || length < 1 || startColumn > lineLength) return {};
  // A start before column 1 counts as column 1 without shortening the range.
  const std::int64_t first = std::max<std::int64_t>(startColumn, 1) - 1;
  const std::int64_t count = std::min(length, lineLength - first);
  return line.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

bool IsBlankField(std::string_view field, TBlankPatterns blanks) {
  // Patterns are a few bytes long: comparing in line beats a library call per pattern.
  for (const std::string_view pattern : blanks) {
    if (pattern.size() == field.size() && std::equal(field.begin(), field.end(), pattern.begin())) {
      return true;
    }
  }
  return false;
}

void AppendFieldText(std::string& out, std::string_view field, const TFieldSpec& spec) {
  if (spec.Decimals <= 0) {
    out.append(field);
    return;
  }
  // The point's place comes from the table, not from how much of the field the line holds.
  const auto before = static_cast<std::size_t>(std::max(spec.Length - spec.Decimals, 0));
  const std::size_t split = std::min(before, field.size());
  out.append(field.data(), split);
  out += '.';
  out.append(field.data() + split, field.size() - split);
}

TDecodedField DecodeField(std::string_view line, const TFieldSpec& spec, TBlankPatterns blanks) {
  const std::string_view field = ColumnText(line, spec.StartColumn, spec.Length);
  TDecodedField decoded;
  if (IsBlankField(field, blanks)) {
    decoded.IsBlank = true;
    return decoded;
  }
  decoded.Text.reserve(field.size() + 1);
  AppendFieldText(decoded.Text, field, spec);
  return decoded;
}

}  // namespace sondrix
