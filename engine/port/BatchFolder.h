#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sondrix/MessageText.h"

namespace sondrix {

// A folder of a batch, reached from the batch's folder `top` (as named, a link too) down through
// the folders of `below` ("a/b"), none of them followed if it is a symbolic link; with `make`,
// each missing one is made on the way.
struct TBatchFolder {
  int Fd = -1;         // O_PATH (a folder's handle on Windows); the caller closes it
  int Error = 0;       // errno of the failure when Fd < 0
  std::string Failed;  // the folder that failed, "top/a"
  bool Link = false;   // it is a symbolic link (or ".." leads out of top)
};
TBatchFolder OpenBatchFolder(const std::string& top, const std::string& below, bool make);
// Lets go of the folder's descriptor, when it has one.
void CloseBatchFolder(TBatchFolder& folder);

// The refusal of a folder that is a symbolic link, as a batch's messages read.
TMessageText LinkRefusal(const std::string& path, const std::string& top);

// The folders of `below` ("a/b/./c" -> a, b, c), in order, for either system's walk down.
std::vector<std::string> FolderSteps(const std::string& below);
// `top` as the failures name it, without trailing slashes ("/" stays).
std::string WithoutTrailingSlashes(std::string top);

// The part of `path` below `top` ("a/b/name"), when `path` lies there.
std::optional<std::string> BelowBatchFolder(const std::string& path, const std::string& top);

}  // namespace sondrix
