#include "sondrix/IoError.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "port/PathInfo.h"

namespace sondrix {

namespace {

// ENOENT means either that the file or that a folder on the way to it is missing.
bool ParentFolderExists(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return true;
  const std::string parent = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
  const std::optional<TPathInfo> info = PathInfo(parent);
  return info && info->Kind == TPathInfo::TKind::Folder;
}

int CodeOf(int errnoValue, std::string_view path) {
  switch (errnoValue) {
    case ENOENT:
      return ParentFolderExists(path) ? io_code::FileNotFound : io_code::PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return io_code::PathNotFound;
    case EMFILE:
    case ENFILE:
      return io_code::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return io_code::AccessDenied;
    case ENOSPC:
#ifdef EDQUOT  // not among Windows' C library's codes
    case EDQUOT:
#endif
      return io_code::DiskFull;
    case EAGAIN:
      return io_code::SharingViolation;
    default:
      return -1;
  }
}

}  // namespace

std::string IoErrorText(int code) {
  switch (code) {
    case io_code::FileNotFound:
      return "File not found";
    case io_code::PathNotFound:
      return "Invalid filename";
    case io_code::TooManyOpenFiles:
      return "Too many open files";
    case io_code::AccessDenied:
      return "File access denied";
    case io_code::LockViolation:
      return "Lock violation";
    default:
      return "I/O error " + std::to_string(code);
  }
}

TIoError TIoError::FromErrno(int errnoValue, std::string_view path) {
  const int code = CodeOf(errnoValue, path);
  // An unmapped errno is shown as it stands, even where its number equals a mapped code.
  if (code < 0) return TIoError(-errnoValue, "I/O error " + std::to_string(errnoValue));
  return TIoError(code, IoErrorText(code));
}

TIoError TIoError::SharingViolation() {
  return TIoError(io_code::SharingViolation, IoErrorText(io_code::SharingViolation));
}

TIoError TIoError::LockViolation() {
  return TIoError(io_code::LockViolation, IoErrorText(io_code::LockViolation));
}

TIoError TIoError::Refused(TMessageText why) {
  TIoError refusal(io_code::TargetRefused, why.English());
  refusal.Reason = std::move(why);
  return refusal;
}

}  // namespace sondrix
