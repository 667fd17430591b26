#include "port/BatchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "port/PosixCalls.h"

namespace sondrix {

TBatchFolder OpenBatchFolder(const std::string& top, const std::string& below, bool make) {
  TBatchFolder folder;
  folder.Failed = top;
  folder.Fd = OpenRetrying(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY);
  if (folder.Fd < 0) {
    folder.Error = errno;
    return folder;
  }
  folder.Failed = WithoutTrailingSlashes(std::move(folder.Failed));
  for (const std::string& name : FolderSteps(below)) {
    folder.Failed += "/" + name;
    int next = -1;
    if (name != "..") {
      next = OpenRetrying(folder.Fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
      if (next < 0 && errno == ENOENT && make &&
          (::mkdirat(folder.Fd, name.c_str(), 0777) == 0 || errno == EEXIST)) {
        next = OpenRetrying(folder.Fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
      }
    }
    if (next < 0) {
      folder.Error = name == ".." ? ELOOP : errno;
      struct stat info {};
      folder.Link =
          name == ".." || (::fstatat(folder.Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(info.st_mode));
      ::close(folder.Fd);
      folder.Fd = -1;
      return folder;
    }
    ::close(folder.Fd);
    folder.Fd = next;
  }
  return folder;
}

void CloseBatchFolder(TBatchFolder& folder) {
  if (folder.Fd >= 0) ::close(std::exchange(folder.Fd, -1));
}

}  // namespace sondrix
