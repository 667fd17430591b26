#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sondrix::cli {

// The system's word on one path, for the checks before a run: one look-up each.

enum class TFileKind { Regular, Folder, Pipe, CharacterDevice, BlockDevice, Socket, Other };

struct TFileFacts {
  TFileKind Kind = TFileKind::Other;
  std::uint64_t Size = 0;  // of a regular file
};

// What the path names, through links; none when it cannot be reached.
std::optional<TFileFacts> FileFactsOf(const std::string& path);

// Why the name itself (a link not followed) cannot be looked up, as an errno code: ENOENT when
// nothing has it; 0 when it is there.
int NameLookupError(const std::string& path);

}  // namespace sondrix::cli
