#include "port/PathInfo.h"
#include "port/WindowsCalls.h"

namespace sondrix {

std::optional<TPathInfo> PathInfo(const std::string& path) {
  // No access asked and every share mode: a look that stands in nobody's way. Backup semantics
  // opens a folder too; links are followed, as stat() follows them.
  const HANDLE handle = OpenWide(path, 0, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  TPathInfo found;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool disk = IsDiskFile(handle) && ::GetFileInformationByHandle(handle, &information) != 0;
  ::CloseHandle(handle);
  if (!disk) return found;  // a device, a pipe, a console: Other, one name
  found.Kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? TPathInfo::TKind::Folder
                   : TPathInfo::TKind::RegularFile;
  found.Links = information.nNumberOfLinks;
  found.Identity = {information.dwVolumeSerialNumber,
                    (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  return found;
}

}  // namespace sondrix
