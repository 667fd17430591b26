#pragma once

#include <string>
#include <string_view>

namespace sondrix {

// The text of the application's default error report: the failure's text with one "." added,
// unless the text is empty or its last byte is "." or lower (a blank, a control character).
std::string ErrorReportText(std::string_view failureText);

}  // namespace sondrix
