#pragma once

#include <optional>
#include <string>

#include "port/PosixFileSystem.h"

namespace sondrix {

class TFolderMemory;

// The steps of TPosixFileSystem's targets, placed by `rules`. Without `memory`, every open
// removes the leftovers of its folder and walks a batch's folders afresh.
TOpenTarget OpenPosixTarget(const std::string& path, const TTargetRules& rules,
                            TFolderMemory* memory = nullptr);
void CommitPosixTarget(const TOpenTarget& target, bool sync);
void DropPosixTarget(const TOpenTarget& target);

// For a batch's target below `top`: whether something is at its name, raising the refusal of a
// symbolic link or anything but a regular file there or in its folders; nothing when `path` is
// not below `top`.
std::optional<bool> BatchTargetExists(const std::string& path, const std::string& top,
                                      TFolderMemory* memory = nullptr);

}  // namespace sondrix
