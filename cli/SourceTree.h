#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace sondrix::cli {

// A place under the folders that could not be listed, or a link that was not followed.
struct TTreeProblem {
  std::string Path;
  std::string Text;  // the message, as the run's own failures read
  int Status = 0;    // its exit status; 0 for a note that fails nothing
};

struct TSourceTree {
  std::vector<TConversionJob> Jobs;  // in the walk's order
  std::vector<TTreeProblem> Problems;
};

// Walks the folders named by `tree.Roots` (a root that is a file is a source itself) to the
// bottom, in the byte order of the names within each folder, and lists every file whose name
// matches an include pattern and no exclude pattern (fnmatch), the target of each at the same
// relative path under the target folder, its extension replaced by the target format's. Folders
// whose names match an exclude pattern are not entered. Symbolic links below a root are followed
// only with FollowLinks; then each folder is entered once, by device and inode, so a loop of links
// ends. Reads folders only: nothing is created or written.
TSourceTree ListSourceTree(const TTreeOptions& tree);

}  // namespace sondrix::cli
