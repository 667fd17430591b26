#include "port/FolderMemory.h"

#include <sys/stat.h>
#include <unistd.h>

#include "port/TemporaryFiles.h"

namespace sondrix {

TFolderMemory::~TFolderMemory() {
  for (const auto& [below, fd] : Folders)
    ::close(fd);
}

bool TFolderMemory::FirstVisit(dev_t device, ino_t inode) {
  const std::lock_guard lock(Mutex);
  return Swept.emplace(device, inode).second;
}

TBatchFolder TFolderMemory::BatchFolder(const std::string& top, const std::string& below,
                                        bool& held) {
  const std::lock_guard lock(Mutex);
  if (const auto known = Folders.find(below); known != Folders.end()) {
    held = true;
    return {.Fd = known->second, .Error = 0, .Failed = {}, .Link = false};
  }
  TBatchFolder folder = OpenBatchFolder(top, below, false);
  held = false;
  if (folder.Fd < 0) return folder;
  struct stat info {};
  if (::fstat(folder.Fd, &info) == 0 && Swept.emplace(info.st_dev, info.st_ino).second) {
    RemoveLeftovers(folder.Fd);
  }
  if (Folders.size() < MostHeld) {
    Folders.emplace(below, folder.Fd);
    held = true;
  }
  return folder;
}

}  // namespace sondrix
