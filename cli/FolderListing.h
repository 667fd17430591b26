#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sondrix::cli {

// The system's side of the walk of source folders (SourceTree.h): what a folder holds and what
// each name is. Failures are errno codes, which the walk reports as the run's own are.

enum class TEntryKind { File, Folder, Skipped };

struct TFolderEntry {
  std::string Name;
  TEntryKind Kind = TEntryKind::Skipped;
};

// A folder by its device and its number there: the same folder whatever way leads to it.
using TFolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

struct TFolderListing {
  // In the system's order; none when the folder could not be opened, or was walked before.
  std::optional<std::vector<TFolderEntry>> Entries;
  int Error = 0;              // why it could not be opened or read to its end; 0 when it was
  bool WalkedBefore = false;  // its identity was in `entered` already: not read again
};

// The names of a folder but "." and "..", added to `entered`. `follow`: the path may end in a
// symbolic link; `followLinks`: links among the names are taken as what they lead to (a link to
// nothing as a file, for the run to report), else skipped.
TFolderListing ListFolder(const std::string& path, bool follow, bool followLinks,
                          std::set<TFolderIdentity>& entered);

// What a path names, through links; nullopt with errno in `error` when it cannot be reached.
std::optional<TEntryKind> KindOfPath(const std::string& path, int& error);

// Whether a name matches a pattern of the shell's wildcards: "*", "?", "[a-z]", "[!...]" and "\"
// before a character taken as it is.
bool NameMatches(const std::string& pattern, const std::string& name);

}  // namespace sondrix::cli
