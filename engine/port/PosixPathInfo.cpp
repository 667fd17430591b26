#include "port/PathInfo.h"

#include <sys/stat.h>

namespace sondrix {

std::optional<TPathInfo> PathInfo(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  TPathInfo found;
  found.Kind = S_ISREG(info.st_mode)   ? TPathInfo::TKind::RegularFile
               : S_ISDIR(info.st_mode) ? TPathInfo::TKind::Folder
                                       : TPathInfo::TKind::Other;
  found.Links = static_cast<std::uint64_t>(info.st_nlink);
  found.Identity = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
  return found;
}

}  // namespace sondrix
