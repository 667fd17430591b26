#include <io.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "port/BatchFolder.h"
#include "port/WindowsCalls.h"

namespace sondrix {

namespace {

// What is at `path`: its attributes, INVALID_FILE_ATTRIBUTES with the error when nothing is.
DWORD AttributesOf(const std::string& path, DWORD& error) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_SUCCESS;
  return attributes;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A folder of the walk, checked: none of its steps a link (a symbolic link or a junction, both
// reparse points), each a folder. `make` makes a missing one.
bool StepInto(TBatchFolder& folder, const std::string& name, bool make) {
  folder.Failed += "/" + name;
  if (name == "..") {
    folder.Error = ELOOP;
    folder.Link = true;
    return false;
  }
  DWORD error = ERROR_SUCCESS;
  DWORD attributes = AttributesOf(folder.Failed, error);
  if (attributes == INVALID_FILE_ATTRIBUTES && IsMissing(error) && make &&
      (::CreateDirectoryW(WidePath(folder.Failed).c_str(), nullptr) != 0 ||
       ::GetLastError() == ERROR_ALREADY_EXISTS)) {
    attributes = AttributesOf(folder.Failed, error);
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    folder.Error = ErrnoOfWindows(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    folder.Error = ELOOP;
    folder.Link = true;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    folder.Error = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

TBatchFolder OpenBatchFolder(const std::string& top, const std::string& below, bool make) {
  TBatchFolder folder;
  folder.Failed = WithoutTrailingSlashes(top);
  for (const std::string& name : FolderSteps(below)) {
    if (!StepInto(folder, name, make)) return folder;
  }
  // Held open without FILE_SHARE_DELETE: the folder cannot be renamed away while it is held.
  const HANDLE handle =
      OpenWide(folder.Failed, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    folder.Error = ErrnoOfWindows(::GetLastError());
    return folder;
  }
  folder.Fd = DescriptorOf(handle, folder.Failed);
  return folder;
}

void CloseBatchFolder(TBatchFolder& folder) {
  if (folder.Fd >= 0) ::_close(std::exchange(folder.Fd, -1));
}

}  // namespace sondrix
