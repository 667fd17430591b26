#include "port/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>

#include "port/PosixCalls.h"

namespace sondrix {

namespace {

// The mark of this program's temporary names: ".NAME" + Mark + six letters or digits + Tail.
constexpr std::string_view Mark = ".sondrix-";
constexpr std::size_t RandomLength = 6;
constexpr std::string_view Tail = ".part";
constexpr std::size_t MarkLength = 1 + Mark.size() + RandomLength + Tail.size();

std::string TemporaryPrefixOf(const std::string& name) {
  return "." + name.substr(0, NAME_MAX - MarkLength) + std::string(Mark);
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

}  // namespace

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

}  // namespace sondrix
