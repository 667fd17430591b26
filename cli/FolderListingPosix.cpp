#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FolderListing.h"

namespace sondrix::cli {

namespace {

TEntryKind KindOf(int folderFd, const std::string& name, unsigned char type, bool followLinks) {
  if (type == DT_UNKNOWN || (type == DT_LNK && followLinks)) {
    struct stat info {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(folderFd, name.c_str(), &info, flags) != 0) {
      // A link to nothing, followed: the run reports what is missing.
      return followLinks ? TEntryKind::File : TEntryKind::Skipped;
    }
    if (S_ISDIR(info.st_mode)) return TEntryKind::Folder;
    return S_ISLNK(info.st_mode) ? TEntryKind::Skipped : TEntryKind::File;
  }
  if (type == DT_DIR) return TEntryKind::Folder;
  return type == DT_LNK ? TEntryKind::Skipped : TEntryKind::File;
}

}  // namespace

TFolderListing ListFolder(const std::string& path, bool follow, bool followLinks,
                          std::set<TFolderIdentity>& entered) {
  TFolderListing listing;
  // A folder replaced by a link since it was listed is not followed either.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    listing.Error = errno;
    return listing;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && !entered.insert({info.st_dev, info.st_ino}).second) {
    ::close(fd);
    listing.WalkedBefore = true;
    return listing;
  }
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    listing.Error = errno;
    ::close(fd);
    return listing;
  }
  std::vector<TFolderEntry>& entries = listing.Entries.emplace();
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, KindOf(::dirfd(folder), name, entry->d_type, followLinks)});
    errno = 0;
  }
  listing.Error = errno;
  ::closedir(folder);
  return listing;
}

std::optional<TEntryKind> KindOfPath(const std::string& path, int& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return std::nullopt;
  }
  return S_ISDIR(info.st_mode) ? TEntryKind::Folder : TEntryKind::File;
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

}  // namespace sondrix::cli
