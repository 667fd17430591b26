#include "numbers/FieldSpec.h"

#include <algorithm>

namespace sondrix {

TDecodedField DecodeField(std::string_view line, const TFieldSpec& spec, TBlankPatterns blanks) {
  const std::string_view field = ColumnText(line, spec.StartColumn, spec.Length);
  TDecodedField decoded;
  if (IsBlankField(field, blanks)) {
    decoded.IsBlank = true;
    return decoded;
  }
  decoded.Text.resize(FieldTextSize(field, spec));
  CopyFieldText(field, spec, decoded.Text.data());
  return decoded;
}

}  // namespace sondrix
