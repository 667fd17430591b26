#include "formats/odv/CellCutter.h"

namespace sondrix {

char* PutCell(char* out, std::string_view line, const TFieldSpec& spec, TBlankPatterns blanks) {
  const std::string_view field = ColumnText(line, spec.StartColumn, spec.Length);
  *out++ = '\t';
  // The text is copied whatever the field holds and a blank field's single blank chosen after:
  // the choice, which the data decides, then needs no branch that the processor mispredicts.
  char* const value = out;
  out = CopyFieldText(field, spec, out);
  const bool blank = IsBlankField(field, blanks);
  *value = blank ? ' ' : *value;
  out = blank ? value + 1 : out;
  *out++ = '\t';
  *out++ = '1';
  return out;
}

}  // namespace sondrix
