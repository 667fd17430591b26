#include <sys/stat.h>

#include <cerrno>

#include "FileFacts.h"

namespace sondrix::cli {

std::optional<TFileFacts> FileFactsOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const TFileKind kind = S_ISREG(info.st_mode)    ? TFileKind::Regular
                         : S_ISDIR(info.st_mode)  ? TFileKind::Folder
                         : S_ISFIFO(info.st_mode) ? TFileKind::Pipe
                         : S_ISCHR(info.st_mode)  ? TFileKind::CharacterDevice
                         : S_ISBLK(info.st_mode)  ? TFileKind::BlockDevice
                         : S_ISSOCK(info.st_mode) ? TFileKind::Socket
                                                  : TFileKind::Other;
  return TFileFacts{kind,
                    kind == TFileKind::Regular ? static_cast<std::uint64_t>(info.st_size) : 0};
}

int NameLookupError(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

}  // namespace sondrix::cli
