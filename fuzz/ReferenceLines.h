#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sondrix::fuzz {

// The line rules of a source file, restated as plainly as possible to check the engine's
// buffered reader against: a Ctrl-Z ends the file, LF ends a line (so CR LF does too), every
// CR is dropped from the text, and the bytes after the last LF are a line when there are any.
std::vector<std::string> ReferenceLines(std::string_view bytes);

}  // namespace sondrix::fuzz
