#include "TargetFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "IoError.h"

namespace sondrix {

TTargetFile::~TTargetFile() {
  try {
    Discard();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report
  }
}

void TTargetFile::Open(TFileSystem& files, const std::string& path) {
  Discard();
  Files = &files;
  Target = files.OpenTarget(path);
}

void TTargetFile::Commit(bool sync) {
  if (!IsOpen()) return;
  const TOpenTarget target = std::exchange(Target, {});
  Files->CommitTarget(target, sync);
}

void TTargetFile::Discard() {
  if (!IsOpen()) return;
  const TOpenTarget target = std::exchange(Target, {});
  Files->DropTarget(target);
}

namespace {

// As TPosixFileSystem's locks: an open-file-description lock conflicts with the source's shared
// lock under whatever name the source was opened.
bool LockedByOther(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at; the path itself when it is none. What cannot be
// read is left to the open that follows, which reports it. `missing`: nothing is at the end.
std::string FollowLinks(std::string path, bool& missing) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    const bool found = ::lstat(path.c_str(), &info) == 0;
    missing = !found && errno == ENOENT;
    if (!found || !S_ISLNK(info.st_mode)) return path;
    std::array<char, PATH_MAX> link{};
    const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= link.size()) return path;
    std::string next(link.data(), static_cast<std::size_t>(size));
    if (next.front() != '/' && path.find('/') != std::string::npos) {
      next = FolderOf(path) + "/" + next;
    }
    // A link of /proc/self/fd (/dev/stdout) names a pipe or a socket by no path ("pipe:[42]"),
    // yet opens: the link is as far as a name goes.
    struct stat opened {};
    if (::lstat(next.c_str(), &opened) != 0 && errno == ENOENT &&
        ::stat(path.c_str(), &opened) == 0) {
      return path;
    }
    path = std::move(next);
  }
  return path;
}

constexpr std::size_t HiddenSuffixLength = 6;

// ".NAME.XXXXXX" beside `path`, six random letters or digits, the name shortened so the whole
// fits a file name.
std::string HiddenNameBeside(const std::string& path) {
  static constexpr std::string_view Letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, HiddenSuffixLength> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      // No random source: the address and the clock still tell two runs apart.
      const auto seed = reinterpret_cast<std::uintptr_t>(&random) ^
                        static_cast<std::uintptr_t>(::getpid()) * 2654435761U;
      for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<unsigned char>(seed >> (i * 5));
      break;
    }
  }
  std::string name = NameOf(path).substr(0, NAME_MAX - 8);
  std::string hidden = "." + name + ".";
  for (const unsigned char r : random)
    hidden += Letters[r % Letters.size()];
  const std::string folder = FolderOf(path);
  return path.find('/') == std::string::npos ? hidden
                                             : (folder == "/" ? "/" : folder + "/") + hidden;
}

constexpr int HiddenNameTries = 100;

// A run holds a write lock on its hidden file for as long as it lives, and the lock goes with
// the run, however it ends: a hidden file beside a target that nobody holds is what a killed run
// left behind. Open-file-description locks, so HDF5's own flock() on the file does not meet it.
void HoldAsOurs(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Without locks (some network file systems) leftovers are only kept, never taken for stale.
  (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

bool HeldByARun(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Whether `name` is one that HiddenNameBeside gives `prefix` (".NAME.").
bool IsHiddenNameOf(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + HiddenSuffixLength || !name.starts_with(prefix)) return false;
  for (const char c : name.substr(prefix.size())) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

// A minute without a write and without a holder: no run of ours is behind it any more.
constexpr std::time_t LeftoverAge = 60;

// Removes the hidden files of `target` that killed runs left: files of this user with a single
// name, held by no run and unchanged for a minute. Anything else is left alone, and nothing
// that fails here fails the run.
void RemoveLeftoversOf(const std::string& target) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(FolderOf(target).c_str()),
                                                   &::closedir);
  if (!folder) return;
  const std::string prefix = "." + NameOf(target).substr(0, NAME_MAX - 8) + ".";
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(folder.get())) {
    if (!IsHiddenNameOf(entry->d_name, prefix)) continue;
    const int fd = ::openat(::dirfd(folder.get()), entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                       info.st_uid == ::geteuid() && now - info.st_mtime >= LeftoverAge &&
                       !HeldByARun(fd);
    ::close(fd);
    if (stale) ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
  }
}

// A new file of mode 0666 under the umask (or the folder's default ACL), as open(2) makes a new
// target: no umask to read, no window with another mode.
int CreateHidden(const std::string& path, std::string& hiddenPath) {
  RemoveLeftoversOf(path);
  for (int attempt = 0; attempt < HiddenNameTries; ++attempt) {
    hiddenPath = HiddenNameBeside(path);
    const int fd = OpenRetrying(hiddenPath.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (fd >= 0) HoldAsOurs(fd);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file `fd` the name `path`. By the descriptor first, which kernels from 6.10
// allow the user who opened the file, and any kernel a process with CAP_DAC_READ_SEARCH; through
// /proc where that fails (ENOENT without the privilege before 6.10; any other failure comes back
// from there too): the path through /proc cost a batch of 2,000 small files 7 % of its time.
bool LinkUnnamed(int fd, const std::string& path) {
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

[[noreturn]] void Fail(int error, const std::string& path, int fd = -1,
                       const std::string& remove = {}) {
  if (fd >= 0) ::close(fd);
  if (!remove.empty()) ::unlink(remove.c_str());
  throw TIoError::FromErrno(error, path);
}

void SyncFolderOf(const std::string& path) {
  const int folder = OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0) throw TIoError::FromErrno(errno, path);
  const bool synced = ::fsync(folder) == 0;
  const int error = errno;
  ::close(folder);
  if (!synced) throw TIoError::FromErrno(error, path);
}

}  // namespace

TOpenTarget OpenPosixTarget(const std::string& path, bool unnamed) {
  if (path.find('\0') != std::string::npos) {
    throw TIoError(io_code::PathNotFound, IoErrorText(io_code::PathNotFound));
  }
  TOpenTarget target;
  bool missing = false;
  target.Path = FollowLinks(path, missing);
  const std::string& final = target.Path;

  // The existing target opened as before, neither created nor emptied: its write lock shows
  // whether the run's source is this file under another name, and a file not to be written
  // fails here as it always has. Where nothing was found a moment ago, nothing is opened: a file
  // made there meanwhile is replaced at the end, as one made during the run is.
  struct stat old {};
  const int existing = missing ? -1 : OpenRetrying(final.c_str(), O_WRONLY);
  if (missing) errno = ENOENT;
  if (existing < 0 && errno != ENOENT) Fail(errno, path);
  if (existing >= 0) {
    if (::fstat(existing, &old) != 0) Fail(errno, path, existing);
    // Only a regular file can be a run's source. A device or a pipe is shared by every process
    // that writes it: two runs into /dev/null at once refused each other with the lock.
    if (S_ISREG(old.st_mode) && LockedByOther(existing)) {
      ::close(existing);
      throw TIoError::SharingViolation();
    }
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) {
      if (S_ISREG(old.st_mode) && old.st_size > 0 && ::ftruncate(existing, 0) != 0) {
        Fail(errno, path, existing);
      }
      target.Fd = existing;
      target.InPlace = true;
      target.Existed = true;
      return target;
    }
    ::close(existing);
    target.Existed = true;
  }
  if (NameOf(final).empty()) Fail(EISDIR, path);

  int fd = -1;
  if (unnamed) {
    fd = OpenRetrying(FolderOf(final).c_str(), O_TMPFILE | O_WRONLY);
    // Not every file system has unnamed files (nor a kernel before 3.11, which reads the flags
    // as a folder opened for writing).
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno, path);
    // Over an existing target it takes a hidden name before the rename.
    if (fd >= 0) HoldAsOurs(fd);
  }
  if (fd < 0) {
    fd = CreateHidden(final, target.TemporaryPath);
    if (fd < 0) Fail(errno, path);
  }
  target.Fd = fd;
  if (target.Existed) {
    // The old file's owner and group (root only; a group of one's own is worth a try), then its
    // permission bits, which a change of owner may have cleared.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0 &&
        ::geteuid() == 0) {
      Fail(errno, path, fd, target.TemporaryPath);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) Fail(errno, path, fd, target.TemporaryPath);
  }
  return target;
}

void CommitPosixTarget(const TOpenTarget& target, bool sync) {
  const int fd = target.Fd;
  const std::string& path = target.Path;
  if (target.InPlace) {
    // A pipe or a device has nothing to put on a disk.
    if (sync && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Fail(errno, path, fd);
    if (::close(fd) != 0 && errno != EINTR) throw TIoError::FromErrno(errno, path);
    return;
  }
  if (sync && ::fsync(fd) != 0) Fail(errno, path, fd, target.TemporaryPath);

  std::string named = target.TemporaryPath;
  bool atPlace = false;
  if (named.empty()) {
    // A new target is linked at its name straight away; over an existing one a link cannot go,
    // so it takes a hidden name to be renamed from.
    if (!target.Existed && LinkUnnamed(fd, path)) {
      atPlace = true;
      named = path;
    } else if (!target.Existed && errno != EEXIST) {
      Fail(errno, path, fd);
    } else {
      for (int attempt = 0; named.empty() && attempt < HiddenNameTries; ++attempt) {
        named = HiddenNameBeside(path);
        if (LinkUnnamed(fd, named)) break;
        if (errno != EEXIST || attempt + 1 == HiddenNameTries) Fail(errno, path, fd);
        named.clear();
      }
    }
  }
  // On a network file system a close may be the first to hear of a failed write.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, path, -1, named);
  if (!atPlace && ::rename(named.c_str(), path.c_str()) != 0) Fail(errno, path, -1, named);
  if (sync) SyncFolderOf(path);
}

void DropPosixTarget(const TOpenTarget& target) {
  int error = 0;
  // A file of several names loses its content, not a name: the other names keep the file.
  if (target.InPlace) {
    struct stat info {};
    if (::fstat(target.Fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(target.Fd, 0) != 0)
      error = errno;
  }
  if (::close(target.Fd) != 0 && errno != EINTR && error == 0) error = errno;
  if (!target.TemporaryPath.empty() && ::unlink(target.TemporaryPath.c_str()) != 0 && error == 0)
    error = errno;
  if (error != 0) throw TIoError::FromErrno(error, target.Path);
}

}  // namespace sondrix
