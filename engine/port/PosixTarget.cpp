#include "run/TargetFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "sondrix/IoError.h"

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

int OpenRetrying(int folder, const char* name, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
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

// The mark of this program's temporary names: ".NAME" + Mark + six letters or digits + Tail.
constexpr std::string_view Mark = ".sondrix-";
constexpr std::size_t RandomLength = 6;
constexpr std::string_view Tail = ".part";
constexpr std::size_t MarkLength = 1 + Mark.size() + RandomLength + Tail.size();

std::string TemporaryPrefixOf(const std::string& name) {
  return "." + name.substr(0, NAME_MAX - MarkLength) + std::string(Mark);
}

// A temporary name for the target `name`, six random letters or digits, the name shortened so
// the whole fits a file name.
std::string TemporaryNameOf(const std::string& name) {
  static constexpr std::string_view Letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, RandomLength> random{};
  std::size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = ::getrandom(random.data() + got, random.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      // No random source: the address and the clock still tell two runs apart.
      const auto seed = reinterpret_cast<std::uintptr_t>(&random) ^
                        static_cast<std::uintptr_t>(::getpid()) * 2654435761U ^
                        static_cast<std::uintptr_t>(std::time(nullptr));
      for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<unsigned char>(seed >> (i * 5));
      break;
    }
  }
  std::string temporary = TemporaryPrefixOf(name);
  for (const unsigned char r : random)
    temporary += Letters[r % Letters.size()];
  return temporary += Tail;
}

std::string Beside(const std::string& path, const std::string& name) {
  if (path.find('/') == std::string::npos) return name;
  const std::string folder = FolderOf(path);
  return (folder == "/" ? "/" : folder + "/") + name;
}

constexpr int HiddenNameTries = 100;

// A run holds a write lock on its temporary file for as long as it lives, and the lock goes
// with the run, however it ends: a temporary file that nobody holds is what a killed run left
// behind. Open-file-description locks, so HDF5's own flock() on the file does not meet it.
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

// Whether the file holds what this program writes: nothing yet, a sheet's header, or an HDF5
// file (NetCDF-4). A file of the user's that took our name by chance holds anything else.
bool HoldsOurContent(int fd) {
  static constexpr std::string_view SheetStart = "Cruise\tStation\tType\t";
  static constexpr std::string_view Hdf5Signature = "\x89HDF\r\n\x1a\n";
  std::array<char, 32> start{};
  const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
  if (got < 0) return false;
  const std::string_view bytes(start.data(), static_cast<std::size_t>(got));
  return bytes.empty() || bytes.starts_with(SheetStart) || bytes.starts_with(Hdf5Signature);
}

// Whether `entry` has the form of any target's temporary name: "." NAME Mark XXXXXX Tail.
bool IsAnyTemporaryName(std::string_view entry) {
  const std::size_t mark = entry.rfind(Mark);
  if (mark == std::string_view::npos || mark < 2 || entry.front() != '.') return false;
  const std::string name(entry.substr(1, mark - 1));
  return IsTemporaryNameOf(entry, name);
}

// Removes the temporary files in `folder` that killed runs left: of this program's name, this
// user's, of a single name, held by no run and holding what the program writes. Anything else
// is left alone, and nothing that fails here fails the run.
void RemoveLeftovers(int folder) {
  const int listed = OpenRetrying(folder, ".", O_RDONLY | O_DIRECTORY);
  if (listed < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listed), &::closedir);
  if (!entries) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(entries.get())) {
    if (!IsAnyTemporaryName(entry->d_name)) continue;
    const int fd =
        ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                       info.st_uid == ::geteuid() && !HeldByARun(fd) && HoldsOurContent(fd);
    ::close(fd);
    if (stale) ::unlinkat(folder, entry->d_name, 0);
  }
}

void RemoveLeftoversOnce(int folder, TFolderMemory* memory) {
  struct stat info {};
  if (memory != nullptr &&
      (::fstat(folder, &info) != 0 || !memory->FirstVisit(info.st_dev, info.st_ino)))
    return;
  RemoveLeftovers(folder);
}

// A new file of mode 0666 under the umask (or the folder's default ACL), as open(2) makes a new
// target: no umask to read, no window with another mode.
int CreateHidden(int folder, const std::string& name, std::string& hiddenName) {
  for (int attempt = 0; attempt < HiddenNameTries; ++attempt) {
    hiddenName = TemporaryNameOf(name);
    const int fd =
        OpenRetrying(folder, hiddenName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd >= 0) HoldAsOurs(fd);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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

// The part of `path` below `top` ("a/b/name"), when `path` lies there.
std::optional<std::string> BelowBatchFolder(const std::string& path, const std::string& top) {
  if (top.empty() || !path.starts_with(top)) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(top.size());
  if (top.back() == '/') return std::string(rest);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return std::string(rest.substr(1));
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

TMessageText LinkRefusal(const std::string& path, const std::string& top) {
  return {"{1} is a symbolic link; a batch writes only inside {2}", {{path}, {top}}};
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view target) {
  const std::string prefix = TemporaryPrefixOf(std::string(target));
  if (entry.size() != prefix.size() + RandomLength + Tail.size() || !entry.starts_with(prefix) ||
      !entry.ends_with(Tail)) {
    return false;
  }
  for (const char c : entry.substr(prefix.size(), RandomLength)) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

TBatchFolder OpenBatchFolder(const std::string& top, const std::string& below, bool make) {
  TBatchFolder folder;
  folder.Failed = top;
  folder.Fd = OpenRetrying(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY);
  if (folder.Fd < 0) {
    folder.Error = errno;
    return folder;
  }
  while (folder.Failed.size() > 1 && folder.Failed.back() == '/')
    folder.Failed.pop_back();
  std::size_t from = 0;
  while (from < below.size()) {
    const std::size_t slash = std::min(below.find('/', from), below.size());
    const std::string name = below.substr(from, slash - from);
    from = slash + 1;
    if (name.empty() || name == ".") continue;
    folder.Failed += "/" + name;
    int next = -1;
    if (name != "..") {
      next = OpenRetrying(folder.Fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
      if (next < 0 && errno == ENOENT && make &&
          (::mkdirat(folder.Fd, name.c_str(), 0777) == 0 || errno == EEXIST)) {
        next = OpenRetrying(folder.Fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
      }
    }
    if (next < 0) {
      folder.Error = name == ".." ? ELOOP : errno;
      struct stat info {};
      folder.Link =
          name == ".." || (::fstatat(folder.Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(info.st_mode));
      ::close(folder.Fd);
      folder.Fd = -1;
      return folder;
    }
    ::close(folder.Fd);
    folder.Fd = next;
  }
  return folder;
}

std::optional<bool> BatchTargetExists(const std::string& path, const std::string& top,
                                      TFolderMemory* memory) {
  const std::optional<std::string> below = BelowBatchFolder(path, top);
  if (!below) return std::nullopt;
  struct stat info {};
  const TOpenTarget place = OpenBatchPlace(path, top, *below, info, memory);
  CloseFolder(place);
  return info.st_mode != 0 && !S_ISDIR(info.st_mode);
}

TFolderMemory::~TFolderMemory() {
  for (const auto& [below, fd] : Folders)
    ::close(fd);
}

bool TFolderMemory::FirstVisit(dev_t device, ino_t inode) {
  const std::lock_guard lock(Mutex);
  return Swept.emplace(device, inode).second;
}

TBatchFolder TFolderMemory::BatchFolder(const std::string& top, const std::string& below,
                                        bool& held) {
  const std::lock_guard lock(Mutex);
  if (const auto known = Folders.find(below); known != Folders.end()) {
    held = true;
    return {.Fd = known->second, .Error = 0, .Failed = {}, .Link = false};
  }
  TBatchFolder folder = OpenBatchFolder(top, below, false);
  held = false;
  if (folder.Fd < 0) return folder;
  struct stat info {};
  if (::fstat(folder.Fd, &info) == 0 && Swept.emplace(info.st_dev, info.st_ino).second) {
    RemoveLeftovers(folder.Fd);
  }
  if (Folders.size() < MostHeld) {
    Folders.emplace(below, folder.Fd);
    held = true;
  }
  return folder;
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
