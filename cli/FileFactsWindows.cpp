#include <sys/stat.h>

#include <cerrno>

#include "FileFacts.h"
#include "Utf8Path.h"

namespace sondrix::cli {

std::optional<TFileFacts> FileFactsOf(const std::string& path) {
  struct _stat64 info {};
  if (_wstat64(Utf8Path(path).c_str(), &info) != 0) return std::nullopt;
  const unsigned type = info.st_mode & _S_IFMT;
  const TFileKind kind = type == _S_IFREG   ? TFileKind::Regular
                         : type == _S_IFDIR ? TFileKind::Folder
                         : type == _S_IFIFO ? TFileKind::Pipe
                         : type == _S_IFCHR ? TFileKind::CharacterDevice
                                            : TFileKind::Other;
  return TFileFacts{kind,
                    kind == TFileKind::Regular ? static_cast<std::uint64_t>(info.st_size) : 0};
}

int NameLookupError(const std::string& path) {
  // The C library's look-up does not follow a link's target for the name's own attributes.
  struct _stat64 info {};
  return _wstat64(Utf8Path(path).c_str(), &info) == 0 ? 0 : errno;
}

}  // namespace sondrix::cli
