#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"

namespace sondrix::cli {

// Why a batch must not start: two of its sources would be converted into one target, or a target
// is one of its sources; empty when every target is a file of its own. Paths are compared by the
// device and inode of their folders (each stat'ed once; a folder not made yet by the one above
// it and its name), existing files also by their own, so a link, a second name or a hard link
// cannot hide a collision. No path is resolved.
std::string BatchCollision(const std::vector<TConversionJob>& jobs);

}  // namespace sondrix::cli
