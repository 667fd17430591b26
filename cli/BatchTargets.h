#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"

namespace sondrix::cli {

// Why a batch must not start: two of its sources would be converted into one target, or a target
// is one of its sources; empty when every target is a file of its own. Paths are compared after
// normalisation (folder links resolved), and existing files also by device and inode, so a
// second name or a hard link cannot hide a collision.
std::string BatchCollision(const std::vector<TConversionJob>& jobs);

}  // namespace sondrix::cli
