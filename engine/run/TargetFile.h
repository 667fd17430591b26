#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "port/PosixFileSystem.h"
#include "sondrix/MessageText.h"

namespace sondrix {

class TFolderMemory;

// The target of a run, replaced whole or not at all: the bytes go to a temporary file in the
// target's own folder, which takes the target's name by a rename on Commit. Discard, or dropping
// it uncommitted, removes the temporary file and leaves an existing target as it was.
class TTargetFile {
 public:
  TTargetFile() = default;
  TTargetFile(const TTargetFile&) = delete;
  TTargetFile& operator=(const TTargetFile&) = delete;
  ~TTargetFile();

  // Opens the temporary file for `path` (see TFileSystem::OpenTarget); an open one is discarded
  // first.
  void Open(TFileSystem& files, const std::string& path);

  bool IsOpen() const { return Target.Fd >= 0; }
  int Descriptor() const { return Target.Fd; }
  const TOpenTarget& Opened() const { return Target; }

  // Puts the file at the target's name; with `sync`, on the disk first and the folder's entry
  // after it. Released whatever happens; on failure an existing target is left as it was.
  void Commit(bool sync);

  // Removes the temporary file and closes it; released whatever happens.
  void Discard();

 private:
  TFileSystem* Files = nullptr;
  TOpenTarget Target;
};

// The steps of TPosixFileSystem's targets, placed by `rules`. Without `memory`, every open
// removes the leftovers of its folder and walks a batch's folders afresh.
TOpenTarget OpenPosixTarget(const std::string& path, const TTargetRules& rules,
                            TFolderMemory* memory = nullptr);
void CommitPosixTarget(const TOpenTarget& target, bool sync);
void DropPosixTarget(const TOpenTarget& target);

// A folder of a batch, reached from the batch's folder `top` (as named, a link too) down through
// the folders of `below` ("a/b"), none of them followed if it is a symbolic link; with `make`,
// each missing one is made on the way.
struct TBatchFolder {
  int Fd = -1;         // O_PATH; the caller closes it
  int Error = 0;       // errno of the failure when Fd < 0
  std::string Failed;  // the folder that failed, "top/a"
  bool Link = false;   // it is a symbolic link (or ".." leads out of top)
};
TBatchFolder OpenBatchFolder(const std::string& top, const std::string& below, bool make);

// What a file system remembers of the folders its targets went to. The folders in which it has
// removed what killed runs left, each once: the leftovers of earlier runs are all there when it
// starts, and a batch of many targets in one folder then lists it once, not once a target. And
// a batch's folders, each walked from the batch's folder down once and then held open: the walk
// cost a batch of 2,000 small files some 5 system calls a file (twice: asked and opened).
class TFolderMemory {
 public:
  TFolderMemory() = default;
  TFolderMemory(const TFolderMemory&) = delete;
  TFolderMemory& operator=(const TFolderMemory&) = delete;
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

// The refusal of a folder that is a symbolic link, as a batch's messages read.
TMessageText LinkRefusal(const std::string& path, const std::string& top);

// For a batch's target below `top`: whether something is at its name, raising the refusal of a
// symbolic link or anything but a regular file there or in its folders; nothing when `path` is
// not below `top`.
std::optional<bool> BatchTargetExists(const std::string& path, const std::string& top,
                                      TFolderMemory* memory = nullptr);

// The name, beside `target`, of a temporary file of this program (".NAME.sondrix-XXXXXX.part"):
// no user picks it, so a leftover of a killed run is known by it.
bool IsTemporaryNameOf(std::string_view entry, std::string_view target);

}  // namespace sondrix
