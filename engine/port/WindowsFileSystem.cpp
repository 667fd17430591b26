#include "port/WindowsFileSystem.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "port/WindowsCalls.h"
#include "port/WindowsTarget.h"
#include "sondrix/IoError.h"

namespace sondrix {

namespace {

// ReadFile and WriteFile take a DWORD of bytes; a gibibyte a call keeps well below it.
constexpr std::size_t MostBytesACall = std::size_t{1} << 30;

int OpenChecked(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  const HANDLE file = OpenWide(path, access, share, disposition);
  if (file == INVALID_HANDLE_VALUE) throw WindowsIoError(::GetLastError(), path);
  return DescriptorOf(file, path);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The end of a pipe's writing reads as its end, as on POSIX.
bool IsEndOfFile(DWORD error) {
  return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE;
}

TTargetRules WithUnnamed(bool unnamed) {
  TTargetRules rules;
  rules.Unnamed = unnamed;
  return rules;
}

}  // namespace

TWindowsFileSystem::TWindowsFileSystem(bool unnamedTemporaries)
    : TWindowsFileSystem(WithUnnamed(unnamedTemporaries)) {}

TWindowsFileSystem::TWindowsFileSystem(TTargetRules rules)
    : Rules(std::move(rules)), Swept(std::make_shared<TSweptFolders>()) {}

TWindowsFileSystem::~TWindowsFileSystem() = default;

bool TWindowsFileSystem::FileExists(const std::string& path) {
  if (!Rules.BatchFolder.empty()) {
    if (const std::optional<bool> batch = BatchTargetExists(path, Rules.BatchFolder)) return *batch;
  }
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int TWindowsFileSystem::OpenForReading(const std::string& path) {
  if (IsFolder(path)) throw TIoError::FromErrno(EISDIR, path);
  return OpenChecked(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

int TWindowsFileSystem::OpenForWriting(const std::string& path) {
  // Emptied only once the open shows that nobody reads it: it may be the run's own source.
  const int fd = OpenChecked(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS);
  const HANDLE file = HandleOf(fd);
  if (IsDiskFile(file) && ::SetEndOfFile(file) == 0) {
    const DWORD error = ::GetLastError();
    ::_close(fd);
    throw WindowsIoError(error, path);
  }
  return fd;
}

TOpenTarget TWindowsFileSystem::OpenTarget(const std::string& path) {
  return OpenWindowsTarget(path, Rules, Swept.get());
}

TOpenTarget TWindowsFileSystem::OpenTargetByName(const std::string& path) {
  TTargetRules rules = Rules;
  rules.ByName = true;
  return OpenWindowsTarget(path, rules, Swept.get());
}

void TWindowsFileSystem::CommitTarget(const TOpenTarget& target, bool sync) {
  CommitWindowsTarget(target, sync);
}

void TWindowsFileSystem::DropTarget(const TOpenTarget& target) {
  DropWindowsTarget(target);
}

std::size_t TWindowsFileSystem::Read(int fd, std::span<char> buffer) {
  DWORD got = 0;
  const auto size = static_cast<DWORD>(std::min(buffer.size(), MostBytesACall));
  if (::ReadFile(HandleOf(fd), buffer.data(), size, &got, nullptr) != 0) return got;
  const DWORD error = ::GetLastError();
  if (IsEndOfFile(error)) return 0;
  throw WindowsIoError(error, {});
}

std::size_t TWindowsFileSystem::ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  // The handle is not overlapped: the read waits, and moves the handle's own position, which
  // Read alone uses, never once a source reads at offsets.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto size = static_cast<DWORD>(std::min(buffer.size(), MostBytesACall));
  if (::ReadFile(HandleOf(fd), buffer.data(), size, &got, &at) != 0) return got;
  const DWORD error = ::GetLastError();
  if (IsEndOfFile(error)) return 0;
  throw WindowsIoError(error, {});
}

bool TWindowsFileSystem::ReadsAt(int fd) {
  return IsDiskFile(HandleOf(fd));
}

std::uint64_t TWindowsFileSystem::SizeOf(int fd) {
  const HANDLE file = HandleOf(fd);
  LARGE_INTEGER size{};
  if (!IsDiskFile(file) || ::GetFileSizeEx(file, &size) == 0) return UnknownSize;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void TWindowsFileSystem::Write(int fd, std::span<const char> bytes) {
  const HANDLE file = HandleOf(fd);
  while (!bytes.empty()) {
    DWORD put = 0;
    const auto size = static_cast<DWORD>(std::min(bytes.size(), MostBytesACall));
    if (::WriteFile(file, bytes.data(), size, &put, nullptr) == 0)
      throw WindowsIoError(::GetLastError(), {});
    if (put == 0) throw WindowsIoError(ERROR_DISK_FULL, {});
    bytes = bytes.subspan(put);
  }
}

void TWindowsFileSystem::Close(int fd) {
  if (::_close(fd) != 0) throw TIoError::FromErrno(errno, {});
}

void TWindowsFileSystem::RemoveOpenFile(const std::string& path, int fd) {
  const HANDLE open = HandleOf(fd);
  THandleIdentity opened;
  if (!IsDiskFile(open) || !IdentityOf(open, opened)) return;
  const HANDLE named =
      OpenWide(path, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (named == INVALID_HANDLE_VALUE) return;
  THandleIdentity found;
  const bool same = IdentityOf(named, found) && found == opened;
  ::CloseHandle(named);
  if (!same) return;
  // Through a symbolic link only the file's content is ours to drop, not the link.
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  const bool viaLink =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  LARGE_INTEGER start{};
  const bool dropped = viaLink ? ::SetFilePointerEx(open, start, nullptr, FILE_BEGIN) != 0 &&
                                     ::SetEndOfFile(open) != 0
                               : ::DeleteFileW(WidePath(path).c_str()) != 0;
  if (!dropped) throw WindowsIoError(::GetLastError(), path);
}

}  // namespace sondrix
