#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/netcdf/NetCdfSchema.h"

namespace sondrix {

class TNetCdfFile;

// Values of a chunk along each dimension: the levels' (obs) and the profiles'.
struct TNetCdfChunkRows {
  std::size_t Obs = 0;
  std::size_t Profile = 0;
};

// The chunks of a file of `sourceBytes`, where known: fewer values for a source that cannot fill
// the largest.
TNetCdfChunkRows FittedChunkRows(const TLayoutDescription& layout,
                                 std::optional<std::uint64_t> sourceBytes);

// Characters of each text variable of the profiles.
struct TNetCdfTextLengths {
  std::size_t ProfileId = 0;
  std::size_t Cruise = 0;
  std::size_t Station = 0;
};
TNetCdfTextLengths NetCdfTextLengths(const TLayoutDescription& layout);

// What the definitions take besides the layout's variables.
struct TNetCdfDefinition {
  std::string_view Cruise;      // "code-suffix", in UTF-8
  std::string_view SourceName;  // for `source`, `history`, `title`
  std::chrono::system_clock::time_point Created;
  int DeflateLevel = 0;
  TNetCdfChunkRows Rows;
};

// The file's dimensions, variables and attributes, as far as the data does not decide them, and
// its definitions ended: libnetcdf's part before the data.
void DefineNetCdfFile(TNetCdfFile& file, const TLayoutDescription& layout,
                      std::span<const TNetCdfLevelVariable> variables,
                      const TNetCdfDefinition& definition);

}  // namespace sondrix
