#include "port/WindowsTarget.h"

#include <io.h>

#include <cerrno>
#include <vector>

#include "port/BatchFolder.h"
#include "port/WindowsCalls.h"
#include "port/WindowsTemporaryFiles.h"
#include "sondrix/IoError.h"

namespace sondrix {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes what is open of the target, removes its temporary file, and raises the failure.
[[noreturn]] void Fail(TIoError failure, const TOpenTarget& target) {
  if (!target.TemporaryPath.empty()) {
    try {
      ::DeleteFileW(WidePath(target.TemporaryPath).c_str());
    } catch (const TIoError&) {  // NOLINT(bugprone-empty-catch): a path made here converts
    }
  }
  if (target.Fd >= 0) ::_close(target.Fd);
  throw failure;
}

[[noreturn]] void FailWith(DWORD error, const std::string& path, const TOpenTarget& target) {
  Fail(WindowsIoError(error, path), target);
}

// The file a symbolic link ends at, by the name the system gives the opened file; the path
// itself where it is none. A link to nothing is refused: no file is made through it.
std::string FollowLinks(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return path;
  const HANDLE end =
      OpenWide(path, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (end == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      throw TIoError::Refused(
          {"{1} is a symbolic link to nothing; no file is made through it", {{path}}});
    }
    return path;
  }
  std::vector<wchar_t> name(32768);
  const DWORD length = ::GetFinalPathNameByHandleW(
      end, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ::CloseHandle(end);
  if (length == 0 || length >= name.size()) return path;
  return Utf8Name(std::wstring_view(name.data(), length));
}

// A batch's target, refused when it or a folder on its way below `top` is a link.
void CheckBatchPlace(const std::string& path, const std::string& top, const std::string& below,
                     DWORD& attributes) {
  const std::size_t slash = below.rfind('/');
  const TBatchFolder folder =
      OpenBatchFolder(top, slash == std::string::npos ? "" : below.substr(0, slash), false);
  if (folder.Fd < 0) {
    if (folder.Link) throw TIoError::Refused(LinkRefusal(folder.Failed, top));
    throw TIoError::FromErrno(folder.Error, path);
  }
  ::_close(folder.Fd);
  attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    throw TIoError::Refused(LinkRefusal(path, top));
}

// The existing target opened for writing as it stands, neither created nor emptied: a run's
// source under any name holds it without sharing its writing, and so refuses it here, as a file
// not to be written fails here. False where nothing is at the name.
bool OpenExisting(TOpenTarget& target, const std::string& path) {
  const HANDLE file = OpenWide(target.Path, GENERIC_WRITE, ShareAll, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return false;
    FailWith(error, path, target);
  }
  target.Fd = DescriptorOf(file, path);
  return true;
}

// Written where it stands: a device, a pipe, or with InPlaceLinks a file of several names.
bool WritesInPlace(TOpenTarget& target, const TTargetRules& rules, const std::string& path) {
  const HANDLE file = HandleOf(target.Fd);
  if (!IsDiskFile(file)) {
    if (rules.ByName) {
      Fail(TIoError::Refused({"{1} is {2}; this format is written to a regular file only",
                              {{path}, {"a device", true}}}),
           target);
    }
    return true;
  }
  THandleIdentity identity;
  if (!rules.InPlaceLinks || !IdentityOf(file, identity) || identity.Links < 2) return false;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) != 0 && size.QuadPart > 0 && ::SetEndOfFile(file) == 0)
    FailWith(::GetLastError(), path, target);
  return true;
}

}  // namespace

bool TSweptFolders::FirstVisit(const std::string& folder) {
  const std::lock_guard lock(Mutex);
  return Swept.insert(folder).second;
}

std::optional<bool> BatchTargetExists(const std::string& path, const std::string& top) {
  const std::optional<std::string> below = BelowBatchFolder(path, top);
  if (!below) return std::nullopt;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  CheckBatchPlace(path, top, *below, attributes);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TOpenTarget OpenWindowsTarget(const std::string& path, const TTargetRules& rules,
                              TSweptFolders* swept) {
  (void)WidePath(path);  // a path that is no name fails before anything is looked at
  TOpenTarget target;
  if (const std::optional<std::string> below = BelowBatchFolder(path, rules.BatchFolder)) {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    CheckBatchPlace(path, rules.BatchFolder, *below, attributes);
    target.Path = path;
  } else {
    target.Path = FollowLinks(path);
  }
  const std::string name = NameOf(target.Path);
  if (name.empty() || name == "." || name == "..") Fail(TIoError::FromErrno(EISDIR, path), target);
  if (OpenExisting(target, path)) {
    target.Existed = true;
    if (WritesInPlace(target, rules, path)) {
      target.InPlace = true;
      return target;
    }
    ::_close(target.Fd);
    target.Fd = -1;
  }
  const std::string folder = FolderOf(target.Path);
  // Before a leftover of a killed run could be taken for this run's own file.
  if (swept == nullptr || swept->FirstVisit(folder)) RemoveLeftovers(folder);
  const HANDLE file = CreateHidden(folder, name, target.TemporaryPath);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    target.TemporaryPath.clear();
    FailWith(error, path, target);
  }
  target.Fd = DescriptorOf(file, path);
  return target;
}

void CommitWindowsTarget(const TOpenTarget& target, bool sync) {
  const HANDLE file = HandleOf(target.Fd);
  if (target.InPlace) {
    // A pipe or a device has nothing to put on a disk.
    if (sync && IsDiskFile(file) && ::FlushFileBuffers(file) == 0)
      FailWith(::GetLastError(), target.Path, target);
    if (::_close(target.Fd) != 0) throw TIoError::FromErrno(errno, target.Path);
    return;
  }
  if (sync && ::FlushFileBuffers(file) == 0) FailWith(::GetLastError(), target.Path, target);
  // The result is no hidden file; the temporary one was until now.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) == 0)
    FailWith(::GetLastError(), target.Path, target);
  // Renamed while still open, so that no other run's clean-up takes it for a leftover meanwhile.
  const DWORD how = MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0);
  if (::MoveFileExW(WidePath(target.TemporaryPath).c_str(), WidePath(target.Path).c_str(), how) ==
      0) {
    FailWith(::GetLastError(), target.Path, target);
  }
  if (::_close(target.Fd) != 0) throw TIoError::FromErrno(errno, target.Path);
}

void DropWindowsTarget(const TOpenTarget& target) {
  const HANDLE file = HandleOf(target.Fd);
  DWORD error = ERROR_SUCCESS;
  // A file of several names loses its content, not a name: the other names keep the file.
  if (target.InPlace && IsDiskFile(file)) {
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) == 0 || ::SetEndOfFile(file) == 0)
      error = ::GetLastError();
  }
  // Removed as it closes: the run's handle shares its deletion.
  if (!target.TemporaryPath.empty() && ::DeleteFileW(WidePath(target.TemporaryPath).c_str()) == 0 &&
      error == ERROR_SUCCESS) {
    error = ::GetLastError();
  }
  const bool closed = ::_close(target.Fd) == 0;
  if (error != ERROR_SUCCESS) throw WindowsIoError(error, target.Path);
  if (!closed) throw TIoError::FromErrno(errno, target.Path);
}

}  // namespace sondrix
