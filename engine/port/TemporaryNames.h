#pragma once

#include <span>
#include <string>
#include <string_view>

// The names of a target's temporary files and what such a file holds, alike on every system.
namespace sondrix {

// Tries at a hidden name before a target gives up: each draws six random letters or digits.
constexpr int HiddenNameTries = 100;

// A temporary name beside the target `name` (".NAME.sondrix-XXXXXX.part"), six random letters
// or digits, the name shortened so the whole fits a file name.
std::string TemporaryNameOf(const std::string& name);

// The name, beside `target`, of a temporary file of this program: no user picks it, so a
// leftover of a killed run is known by it.
bool IsTemporaryNameOf(std::string_view entry, std::string_view target);

// Whether `entry` has the form of any target's temporary name.
bool IsAnyTemporaryName(std::string_view entry);

// Whether a file that starts with `start` holds what this program writes: nothing yet, a sheet's
// header, or an HDF5 file (NetCDF-4). A file of the user's that took our name by chance holds
// anything else.
bool IsOurContent(std::string_view start);

// Fills `bytes` from the system's random source; false where it has none. Each system's
// temporary files define it.
bool FillRandom(std::span<unsigned char> bytes);

}  // namespace sondrix
