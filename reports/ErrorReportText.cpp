#include "ErrorReportText.h"

namespace sondrix {

std::string ErrorReportText(std::string_view failureText) {
  std::string text(failureText);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

}  // namespace sondrix
