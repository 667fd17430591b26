#pragma once

#include <string>
#include <string_view>

namespace sondrix {

// A file's name or a text from a source as it may stand in a message of one line: every control
// character (C0, DEL and C1) and every byte that is no part of a valid UTF-8 character written as
// an escape ("\n", "\r", "\t", else "\x00" .. "\xff", one per byte); the rest as it is. A
// backslash stays as it is, so a text shown twice reads the same: the hosts show names inside
// texts already shown.
std::string ShownText(std::string_view text);

}  // namespace sondrix
