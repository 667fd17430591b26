#include "port/PosixTarget.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "port/BatchFolder.h"
#include "port/FolderMemory.h"
#include "port/PosixCalls.h"
#include "port/TemporaryFiles.h"
#include "sondrix/IoError.h"

namespace sondrix {

namespace {

// Who holds a lock on the file that conflicts with a write: F_RDLCK a run reading it as its
// source, F_WRLCK a run writing it, F_UNLCK nobody (then this descriptor takes the write lock).
// Open-file-description locks, as TPosixFileSystem's: they meet under whatever name the file was
// opened.
short LockHolder(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES)) return F_UNLCK;
  struct flock held {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &held) != 0 || held.l_type == F_UNLCK) return F_RDLCK;
  return held.l_type;
}

// The file a chain of symbolic links ends at; the path itself when it is none. What cannot be
// read is left to the open that follows, which reports it. `missing`: nothing is at the end;
// `dangling`: nothing, and a link was on the way.
std::string FollowLinks(std::string path, bool& missing, bool& dangling) {
  dangling = false;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    const bool found = ::lstat(path.c_str(), &info) == 0;
    missing = !found && errno == ENOENT;
    if (missing && hop > 0) dangling = true;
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

std::string Beside(const std::string& path, const std::string& name) {
  if (path.find('/') == std::string::npos) return name;
  const std::string folder = FolderOf(path);
  return (folder == "/" ? "/" : folder + "/") + name;
}

void RemoveLeftoversOnce(int folder, TFolderMemory* memory) {
  struct stat info {};
  if (memory != nullptr &&
      (::fstat(folder, &info) != 0 || !memory->FirstVisit(info.st_dev, info.st_ino)))
    return;
  RemoveLeftovers(folder);
}

// Gives the unnamed file `fd` the name `name` in `folder`. By the descriptor first, which
// kernels from 6.10 allow the user who opened the file, and any kernel a process with
// CAP_DAC_READ_SEARCH; through /proc where that fails (ENOENT without the privilege before 6.10;
// any other failure comes back from there too): the path through /proc cost a batch of 2,000
// small files 7 % of its time.
bool LinkUnnamed(int fd, int folder, const std::string& name) {
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, procPath.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void CloseFolder(const TOpenTarget& target) {
  if (target.FolderFd >= 0 && target.OwnsFolder) ::close(target.FolderFd);
}

// Closes what is open of the target, removes its temporary name, and raises the failure.
[[noreturn]] void Fail(TIoError failure, const TOpenTarget& target, bool removeTemporary = true) {
  if (target.Fd >= 0) ::close(target.Fd);
  if (removeTemporary && !target.TemporaryPath.empty()) {
    ::unlinkat(target.FolderFd >= 0 ? target.FolderFd : AT_FDCWD,
               (target.FolderFd >= 0 ? NameOf(target.TemporaryPath) : target.TemporaryPath).c_str(),
               0);
  }
  CloseFolder(target);
  throw failure;
}

[[noreturn]] void Fail(int error, const std::string& path, const TOpenTarget& target,
                       bool removeTemporary = true) {
  Fail(TIoError::FromErrno(error, path), target, removeTemporary);
}

void SyncFolder(int folder, const std::string& path) {
  const int opened = OpenRetrying(folder, ".", O_RDONLY | O_DIRECTORY);
  if (opened < 0) throw TIoError::FromErrno(errno, path);
  const bool synced = ::fsync(opened) == 0;
  const int error = errno;
  ::close(opened);
  if (!synced) throw TIoError::FromErrno(error, path);
}

// "a pipe", "a folder", ... for the messages about what is at a target's name.
const char* KindOf(mode_t mode) {
  return S_ISDIR(mode)    ? "a folder"
         : S_ISFIFO(mode) ? "a pipe"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISSOCK(mode) ? "a socket"
         : S_ISLNK(mode)  ? "a symbolic link"
                          : "a special file";
}

// A batch's target: its folder opened from the batch's folder down, and what is at its name,
// refused when it is a link or not a regular file. `info.st_mode` is 0 when nothing is there.
TOpenTarget OpenBatchPlace(const std::string& path, const std::string& top,
                           const std::string& below, struct stat& info, TFolderMemory* memory) {
  const std::size_t slash = below.rfind('/');
  const std::string folders = slash == std::string::npos ? "" : below.substr(0, slash);
  bool held = false;
  const TBatchFolder folder = memory != nullptr ? memory->BatchFolder(top, folders, held)
                                                : OpenBatchFolder(top, folders, false);
  if (folder.Fd < 0) {
    if (folder.Link) throw TIoError::Refused(LinkRefusal(folder.Failed, top));
    throw TIoError::FromErrno(folder.Error, path);
  }
  TOpenTarget target;
  target.FolderFd = folder.Fd;
  target.OwnsFolder = !held;
  target.Path = path;
  const std::string name = NameOf(path);
  info = {};
  if (name.empty() || name == "." || name == "..") Fail(EISDIR, path, target);
  if (::fstatat(folder.Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) Fail(errno, path, target);
    info.st_mode = 0;
  } else if (S_ISLNK(info.st_mode)) {
    Fail(TIoError::Refused(LinkRefusal(path, top)), target);
  } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    Fail(TIoError::Refused({"{1} is {2}; a batch writes regular files only",
                            {{path}, {KindOf(info.st_mode), true}}}),
         target);
  }
  return target;
}

// A target the user named: its links followed (never to nothing), its folder opened.
TOpenTarget OpenNamedPlace(const std::string& path, struct stat& info) {
  bool missing = false;
  bool dangling = false;
  TOpenTarget target;
  target.Path = FollowLinks(path, missing, dangling);
  if (dangling) {
    throw TIoError::Refused(
        {"{1} is a symbolic link to nothing; no file is made through it", {{path}}});
  }
  target.FolderFd = OpenRetrying(AT_FDCWD, FolderOf(target.Path).c_str(), O_PATH | O_DIRECTORY);
  if (target.FolderFd < 0) throw TIoError::FromErrno(errno, path);
  info = {};
  const std::string name = NameOf(target.Path);
  if (!missing && ::fstatat(target.FolderFd, name.c_str(), &info, 0) != 0) {
    if (errno != ENOENT) Fail(errno, path, target);
    info.st_mode = 0;
  }
  return target;
}

// Opens the existing target at `name` for writing, neither created nor emptied. A pipe waits for
// its reader, and a signal ends the wait (EINTR is raised, not retried).
int OpenExisting(int folder, const std::string& name, mode_t mode, bool batch) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (batch ? O_NOFOLLOW | O_NONBLOCK : 0);
  if (!S_ISFIFO(mode)) return OpenRetrying(folder, name.c_str(), flags);
  // At once when a reader is there; without one the blocking open below may wait for ever.
  int fd = ::openat(folder, name.c_str(), flags | O_NONBLOCK);
  if (fd < 0 && errno == ENXIO) fd = ::openat(folder, name.c_str(), flags);
  if (fd >= 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

// The old file's owner and group (root only; a group of one's own is worth a try), then its
// permission bits, which a change of owner may have cleared.
void TakeOwnerAndMode(const struct stat& old, const std::string& path, const TOpenTarget& target) {
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(target.Fd, ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) !=
          0 &&
      ::geteuid() == 0) {
    Fail(errno, path, target);
  }
  if (::fchmod(target.Fd, old.st_mode & 07777) != 0) Fail(errno, path, target);
}

}  // namespace

std::optional<bool> BatchTargetExists(const std::string& path, const std::string& top,
                                      TFolderMemory* memory) {
  const std::optional<std::string> below = BelowBatchFolder(path, top);
  if (!below) return std::nullopt;
  struct stat info {};
  const TOpenTarget place = OpenBatchPlace(path, top, *below, info, memory);
  CloseFolder(place);
  return info.st_mode != 0 && !S_ISDIR(info.st_mode);
}

TOpenTarget OpenPosixTarget(const std::string& path, const TTargetRules& rules,
                            TFolderMemory* memory) {
  if (path.find('\0') != std::string::npos) {
    throw TIoError(io_code::PathNotFound, IoErrorText(io_code::PathNotFound));
  }
  struct stat old {};
  const std::optional<std::string> below = BelowBatchFolder(path, rules.BatchFolder);
  TOpenTarget target = below ? OpenBatchPlace(path, rules.BatchFolder, *below, old, memory)
                             : OpenNamedPlace(path, old);
  const std::string name = NameOf(target.Path);
  // The library reads back what it wrote: a pipe or a device would take its bytes and fail it,
  // and a pipe without a reader would not even open.
  if (rules.ByName && old.st_mode != 0 && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    Fail(TIoError::Refused({"{1} is {2}; this format is written to a regular file only",
                            {{path}, {KindOf(old.st_mode), true}}}),
         target);
  }

  // The existing target opened as before, neither created nor emptied: its write lock shows
  // whether the run's source is this file under another name, and a file not to be written
  // fails here as it always has. Where nothing was found a moment ago, nothing is opened: a file
  // made there meanwhile is replaced at the end, as one made during the run is.
  if (old.st_mode != 0) {
    target.Fd = OpenExisting(target.FolderFd, name, old.st_mode, below.has_value());
    if (target.Fd < 0 && errno != ENOENT) Fail(errno, path, target);
  }
  if (target.Fd >= 0) {
    if (::fstat(target.Fd, &old) != 0) Fail(errno, path, target);
    // Only a regular file can be a run's source. A device or a pipe is shared by every process
    // that writes it: two runs into /dev/null at once refused each other with the lock.
    if (S_ISREG(old.st_mode)) {
      const short holder = LockHolder(target.Fd);
      if (holder == F_RDLCK) Fail(TIoError::SharingViolation(), target);
      if (holder == F_WRLCK) Fail(TIoError::LockViolation(), target);
    }
    if (!S_ISREG(old.st_mode) || (old.st_nlink > 1 && rules.InPlaceLinks)) {
      if (S_ISREG(old.st_mode) && old.st_size > 0 && ::ftruncate(target.Fd, 0) != 0) {
        Fail(errno, path, target);
      }
      CloseFolder(target);
      target.FolderFd = -1;
      target.InPlace = true;
      target.Existed = true;
      return target;
    }
    ::close(target.Fd);
    target.Fd = -1;
    target.Existed = true;
  }
  if (name.empty()) Fail(EISDIR, path, target);

  // Before a leftover of a killed run could be taken for this run's own file; a batch's folder
  // was swept when the memory first walked to it.
  if (!below || memory == nullptr) RemoveLeftoversOnce(target.FolderFd, memory);
  if (rules.Unnamed) {
    target.Fd = OpenRetrying(target.FolderFd, ".", O_TMPFILE | O_WRONLY);
    // Not every file system has unnamed files (nor a kernel before 3.11, which reads the flags
    // as a folder opened for writing).
    if (target.Fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      Fail(errno, path, target);
    }
    // Over an existing target it takes a hidden name before the rename.
    if (target.Fd >= 0) HoldAsOurs(target.Fd);
  }
  if (target.Fd < 0) {
    std::string hidden;
    target.Fd = CreateHidden(target.FolderFd, name, hidden);
    if (target.Fd < 0) Fail(errno, path, target);
    target.TemporaryPath = Beside(target.Path, hidden);
  }
  if (target.Existed) TakeOwnerAndMode(old, path, target);
  return target;
}

void CommitPosixTarget(const TOpenTarget& target, bool sync) {
  const int fd = target.Fd;
  const std::string& path = target.Path;
  if (target.InPlace) {
    // A pipe or a device has nothing to put on a disk.
    if (sync && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Fail(errno, path, target);
    CloseFolder(target);
    if (::close(fd) != 0 && errno != EINTR) throw TIoError::FromErrno(errno, path);
    return;
  }
  TOpenTarget failing = target;
  if (sync && ::fsync(fd) != 0) Fail(errno, path, failing);

  const int folder = target.FolderFd >= 0 ? target.FolderFd : AT_FDCWD;
  const std::string name = target.FolderFd >= 0 ? NameOf(path) : path;
  std::string hidden = target.FolderFd >= 0 ? NameOf(target.TemporaryPath) : target.TemporaryPath;
  bool atPlace = false;
  if (hidden.empty()) {
    // A new target is linked at its name straight away; over an existing one a link cannot go,
    // so it takes a hidden name to be renamed from.
    if (!target.Existed && LinkUnnamed(fd, folder, name)) {
      atPlace = true;
    } else if (!target.Existed && errno != EEXIST) {
      Fail(errno, path, failing);
    } else {
      for (int attempt = 0; hidden.empty() && attempt < HiddenNameTries; ++attempt) {
        hidden = TemporaryNameOf(NameOf(path));
        if (LinkUnnamed(fd, folder, hidden)) break;
        if (errno != EEXIST || attempt + 1 == HiddenNameTries) Fail(errno, path, failing);
        hidden.clear();
      }
      failing.TemporaryPath = Beside(path, hidden);
    }
  }
  // A new target that fails at its close must not pass for a result either.
  if (atPlace) failing.TemporaryPath = path;
  // The lock stays on the file until it has its name, on a second descriptor: another run's
  // clean-up must not take the named file for a leftover in between.
  const int holder = atPlace ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  // On a network file system a close may be the first to hear of a failed write.
  failing.Fd = holder;
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, path, failing);
  if (!atPlace && ::renameat(folder, hidden.c_str(), folder, name.c_str()) != 0) {
    Fail(errno, path, failing);
  }
  if (holder >= 0) ::close(holder);
  failing.Fd = -1;
  failing.TemporaryPath.clear();
  if (sync) {
    try {
      SyncFolder(folder, path);
    } catch (...) {
      CloseFolder(target);
      throw;
    }
  }
  CloseFolder(target);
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
  if (!target.TemporaryPath.empty()) {
    const bool inFolder = target.FolderFd >= 0;
    const std::string name = inFolder ? NameOf(target.TemporaryPath) : target.TemporaryPath;
    if (::unlinkat(inFolder ? target.FolderFd : AT_FDCWD, name.c_str(), 0) != 0 && error == 0)
      error = errno;
  }
  CloseFolder(target);
  if (error != 0) throw TIoError::FromErrno(error, target.Path);
}

}  // namespace sondrix
