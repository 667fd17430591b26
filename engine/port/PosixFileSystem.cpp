#include "port/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include "port/FolderMemory.h"
#include "port/PosixTarget.h"
#include "sondrix/IoError.h"

namespace sondrix {

namespace {

// Open-file-description locks conflict between any two opens of the same file, in this process
// or another, whatever name or link reached it.
bool TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsLockConflict(int errnoValue) {
  return errnoValue == EAGAIN || errnoValue == EACCES;
}

int OpenChecked(const std::string& path, int flags) {
  if (path.find('\0') != std::string::npos) {
    throw TIoError(io_code::PathNotFound, IoErrorText(io_code::PathNotFound));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw TIoError::FromErrno(errno, path);
  return fd;
}

}  // namespace

TPosixFileSystem::TPosixFileSystem(bool unnamedTemporaries)
    : TPosixFileSystem(WithUnnamed(unnamedTemporaries)) {}

TPosixFileSystem::TPosixFileSystem(TTargetRules rules)
    : Rules(std::move(rules)), Folders(std::make_shared<TFolderMemory>()) {}

TPosixFileSystem::~TPosixFileSystem() = default;

TOpenTarget TPosixFileSystem::OpenTarget(const std::string& path) {
  return OpenPosixTarget(path, Rules, Folders.get());
}

TOpenTarget TPosixFileSystem::OpenTargetByName(const std::string& path) {
  TTargetRules rules = Rules;
  rules.Unnamed = false;
  rules.ByName = true;
  return OpenPosixTarget(path, rules, Folders.get());
}

void TPosixFileSystem::CommitTarget(const TOpenTarget& target, bool sync) {
  CommitPosixTarget(target, sync);
}

void TPosixFileSystem::DropTarget(const TOpenTarget& target) {
  DropPosixTarget(target);
}

bool TPosixFileSystem::FileExists(const std::string& path) {
  if (!Rules.BatchFolder.empty()) {
    if (const std::optional<bool> batch = BatchTargetExists(path, Rules.BatchFolder, Folders.get()))
      return *batch;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int TPosixFileSystem::OpenForReading(const std::string& path) {
  const int fd = OpenChecked(path, O_RDONLY);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw TIoError::FromErrno(EISDIR, path);
  }
  // A file system without locks still converts; only the protection is lost there.
  if (!TryLock(fd, F_RDLCK) && IsLockConflict(errno)) {
    ::close(fd);
    throw TIoError::SharingViolation();
  }
  return fd;
}

int TPosixFileSystem::OpenForWriting(const std::string& path) {
  // Not O_TRUNC: the file may be the run's own source, which must not lose a byte. Truncate only
  // once the write lock shows nobody holds it.
  const int fd = OpenChecked(path, O_WRONLY | O_CREAT);
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // A device or a pipe is no run's source, and every process may write it at once.
  if (regular && !TryLock(fd, F_WRLCK)) {
    const int error = errno;
    if (IsLockConflict(error)) {
      ::close(fd);
      throw TIoError::SharingViolation();
    }
  }
  if (regular && info.st_size > 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    throw TIoError::FromErrno(error, path);
  }
  return fd;
}

std::size_t TPosixFileSystem::Read(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw TIoError::FromErrno(errno, {});
  }
}

std::size_t TPosixFileSystem::ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw TIoError::FromErrno(errno, {});
  }
}

bool TPosixFileSystem::ReadsAt(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::uint64_t TPosixFileSystem::SizeOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return UnknownSize;
  return static_cast<std::uint64_t>(info.st_size);
}

void TPosixFileSystem::Write(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw TIoError::FromErrno(errno, {});
    }
    if (put == 0) throw TIoError::FromErrno(ENOSPC, {});
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

void TPosixFileSystem::Close(int fd) {
  // After a failed close the descriptor is gone on Linux; never retry it.
  if (::close(fd) != 0 && errno != EINTR) throw TIoError::FromErrno(errno, {});
}

void TPosixFileSystem::RemoveOpenFile(const std::string& path, int fd) {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)) return;
  if (::stat(path.c_str(), &named) != 0) return;
  if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) return;
  struct stat link {};
  // Through a symbolic link only the file's content is ours to drop, not the link.
  const bool viaLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  if (viaLink ? ::ftruncate(fd, 0) != 0 : ::unlink(path.c_str()) != 0) {
    throw TIoError::FromErrno(errno, path);
  }
}

}  // namespace sondrix
