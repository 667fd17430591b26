#pragma once

#include <array>
#include <string>

#include "formats/netcdf/ChunkCoder.h"
#include "sondrix/MessageText.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix {

struct TNetCdfSettings;

// The creation options of a NetCDF target, as its entry in the output catalog lists them.
inline constexpr std::array<TOutputOptionEntry, 4> NetCdfOptionEntries{{
    {"ATTRIBUTE", "NAME=VALUE", "a global attribute, added or replacing the output's own by name",
     true},
    {"STRICT_FIELDS", "YES or NO",
     "YES: a field with a blank after a digit, or cut short by its line, stops the run as a field "
     "that is no number does, instead of its blanks being read as zeros"},
    {"CHUNK_CODER", HasOwnChunkCoder ? "own or libdeflate" : "libdeflate",
     "what deflates the chunks of numbers: the program's own coder (the default where the build "
     "has it) or libdeflate alone; either stores the same values"},
    {"DEFLATE_LEVEL", "1 to 9", "the deflate level of every variable; 1 by default"},
}};

// Puts the value of an option, `entry` of NetCdfOptionEntries, into `settings`: the refusal
// naming the option when the value is none it takes, else empty.
TMessageText TakeNetCdfOption(const TOutputOptionEntry& entry, const std::string& value,
                              TNetCdfSettings& settings);

}  // namespace sondrix
