#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "port/FileSystem.h"
#include "sondrix/FileSystem.h"

namespace sondrix {

// The folders in which a file system has removed what killed runs left, each once.
class TSweptFolders {
 public:
  // True the first time it is asked of the folder.
  bool FirstVisit(const std::string& folder);

 private:
  std::mutex Mutex;
  std::set<std::string> Swept;
};

// The steps of TWindowsFileSystem's targets, placed by `rules`: a hidden temporary file beside
// the target, which takes the target's name by a rename that replaces it. Without `swept`,
// every open removes the leftovers of its folder.
TOpenTarget OpenWindowsTarget(const std::string& path, const TTargetRules& rules,
                              TSweptFolders* swept = nullptr);
void CommitWindowsTarget(const TOpenTarget& target, bool sync);
void DropWindowsTarget(const TOpenTarget& target);

// For a batch's target below `top`: whether something is at its name, raising the refusal of a
// link (a symbolic link or a junction) there or in its folders; nothing when `path` is not
// below `top`.
std::optional<bool> BatchTargetExists(const std::string& path, const std::string& top);

}  // namespace sondrix
