#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sondrix/MessageText.h"

namespace sondrix {

// One source of a batch and the target it is converted into.
struct TConversionJob {
  std::string Source;
  std::string Target;
};

// The target for a source in batch mode: the folder, then the source's file name with its
// extension replaced by `extension`. Empty when the source names no file ("", "dir/", "..").
// Both hosts name a batch's targets by it.
std::string TargetPathInFolder(std::string_view folder, std::string_view source,
                               std::string_view extension);

// Why a batch must not start: two of its sources would be converted into one target, or a target
// is one of its sources; empty when every target is a file of its own. Paths are compared by the
// device and inode of their folders (each stat'ed once; a folder not made yet by the one above
// it and its name), existing files also by their own, so a link, a second name or a hard link
// cannot hide a collision. No path is resolved.
TMessageText BatchCollision(const std::vector<TConversionJob>& jobs);

// Why `log` must not be the log of a run of `jobs`: it names one of their sources or targets, by
// its path, its folder's identity or its own (a link, a hard link); empty when it names neither.
TMessageText LogCollision(const std::string& log, const std::vector<TConversionJob>& jobs);

// Makes the folder `below` ("a/b") of a batch's folder `top`, and each missing one on the way,
// none reached through a symbolic link, so that nothing is made outside `top`. Why it could not,
// naming the folder; empty once it is there.
TMessageText MakeBatchFolder(const std::string& top, const std::string& below);

}  // namespace sondrix
