#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sondrix {

// The length of the valid UTF-8 sequence at `at`, 0 when the byte there starts none: overlong
// forms, surrogates and code points past U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);

// The text with every byte that is no part of a valid UTF-8 character replaced by '?', for files
// that say they hold UTF-8 while a source may hold an 8-bit code page.
std::string Utf8Text(std::string text);

}  // namespace sondrix
