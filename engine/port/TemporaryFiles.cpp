#include "port/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <span>
#include <string_view>

#include "port/PosixCalls.h"

namespace sondrix {

namespace {

bool HeldByARun(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

bool HoldsOurContent(int fd) {
  std::array<char, 32> start{};
  const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
  return got >= 0 && IsOurContent(std::string_view(start.data(), static_cast<std::size_t>(got)));
}

}  // namespace

bool FillRandom(std::span<unsigned char> bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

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

}  // namespace sondrix
