#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/NoCopy.h"
#include "port/BatchFolder.h"

namespace sondrix {

// What a file system remembers of the folders its targets went to. The folders in which it has
// removed what killed runs left, each once: the leftovers of earlier runs are all there when it
// starts, and a batch of many targets in one folder then lists it once, not once a target. And
// a batch's folders, each walked from the batch's folder down once and then held open: the walk
// cost a batch of 2,000 small files some 5 system calls a file (twice: asked and opened).
class TFolderMemory : private TNoCopy {
 public:
  ~TFolderMemory();

  // True the first time it is asked of the folder.
  bool FirstVisit(dev_t device, ino_t inode);

  // As OpenBatchFolder without making folders, its leftovers removed at the first walk. The
  // descriptor stays the memory's while it holds it (`Held`); past a bound on descriptors held,
  // each call walks again and the caller owns the descriptor.
  TBatchFolder BatchFolder(const std::string& top, const std::string& below, bool& held);

 private:
  static constexpr std::size_t MostHeld = 64;
  std::mutex Mutex;
  std::set<std::pair<dev_t, ino_t>> Swept;
  std::map<std::string, int> Folders;  // by `below`
};

}  // namespace sondrix
