#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace sondrix {

// The text of the application's default error report: the failure's text with one "." added,
// unless the text is empty or its last byte is "." or lower (a blank, a control character).
std::string ErrorReportText(std::string_view failureText);

// What a failure says to the user: "Out of memory" for std::bad_alloc wherever it came from
// (its own text is the library's "std::bad_alloc"), else its text.
std::string_view FailureText(const std::exception& failure);

}  // namespace sondrix
