#pragma once

#include <string_view>

namespace sondrix::cli {

// The shell's wildcards over UTF-8 names, for systems without fnmatch: as fnmatch with no flags
// matches in a UTF-8 locale. "*" any run of characters, "?" one character, "[...]" one of a set
// ("[a-z]" ranges by code point, "[!...]" or "[^...]" one outside it, "]" first in the set taken
// as itself), "\" before a character takes it as it is; a "[" with no closing "]" is itself. Where
// glibc takes a non-ASCII name byte by byte ("??" matches "я") or ranges by collation, this takes
// characters and code points.
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace sondrix::cli
