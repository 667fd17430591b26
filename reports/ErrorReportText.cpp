#include "ErrorReportText.h"

#include <new>

namespace sondrix {

std::string ErrorReportText(std::string_view failureText) {
  std::string text(failureText);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

std::string_view FailureText(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "Out of memory";
  return failure.what();
}

}  // namespace sondrix
