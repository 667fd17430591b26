#include "SourceTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>

#include "ErrorReportText.h"
#include "sondrix/IoError.h"

namespace sondrix::cli {

namespace {

using TIdentity = std::pair<dev_t, ino_t>;

const std::vector<std::string> DefaultIncludes = {"*.dat", "*.DAT"};

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  });
}

std::string FailureText(int error, const std::string& path) {
  return ErrorReportText(TIoError::FromErrno(error, path).what());
}

// "a" + "b" -> "a/b", without doubling a slash the folder ends in.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

enum class TEntryKind { File, Folder, Skipped };

struct TEntry {
  std::string Name;
  TEntryKind Kind = TEntryKind::Skipped;
};

class TTreeWalk {
 public:
  explicit TTreeWalk(const TTreeOptions& tree)
      : Tree(tree), Includes(tree.Include.empty() ? DefaultIncludes : tree.Include) {}

  TSourceTree Walk() {
    for (const std::string& root : Tree.Roots) {
      struct stat info {};
      // A root is taken as named, through a link too, as a file named on the command line is.
      if (::stat(root.c_str(), &info) != 0) {
        Listing.Problems.push_back({root, FailureText(errno, root), exit_status::IoFailure});
      } else if (S_ISDIR(info.st_mode)) {
        WalkFolder(root, Tree.TargetFolder, true);
      } else {
        Listing.Jobs.push_back(
            {root, TargetPathInFolder(Tree.TargetFolder, root, Tree.TargetExtension)});
      }
    }
    return std::move(Listing);
  }

 private:
  // The folder's entries in byte order, or none when it cannot be read (a problem then).
  std::optional<std::vector<TEntry>> ReadFolder(const std::string& path, bool follow) {
    // A folder replaced by a link since it was listed is not followed either.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      Listing.Problems.push_back({path, FailureText(errno, path), exit_status::IoFailure});
      return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !Entered.insert({info.st_dev, info.st_ino}).second) {
      ::close(fd);
      // Only a link leads back to a folder already walked: a loop, or a second way in.
      Listing.Problems.push_back(
          {path,
           "A folder already walked, reached again through a symbolic link; not entered "
           "again",
           0});
      return std::nullopt;
    }
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
      const int error = errno;
      ::close(fd);
      Listing.Problems.push_back({path, FailureText(error, path), exit_status::IoFailure});
      return std::nullopt;
    }
    std::vector<TEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({name, KindOf(::dirfd(folder), name, entry->d_type)});
      errno = 0;
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0) {
      Listing.Problems.push_back({path, FailureText(readError, path), exit_status::IoFailure});
    }
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    return entries;
  }

  TEntryKind KindOf(int folderFd, const std::string& name, unsigned char type) const {
    if (type == DT_UNKNOWN || (type == DT_LNK && Tree.FollowLinks)) {
      struct stat info {};
      const int flags = Tree.FollowLinks ? 0 : AT_SYMLINK_NOFOLLOW;
      if (::fstatat(folderFd, name.c_str(), &info, flags) != 0) {
        // A link to nothing, followed: the run reports what is missing.
        return Tree.FollowLinks ? TEntryKind::File : TEntryKind::Skipped;
      }
      if (S_ISDIR(info.st_mode)) return TEntryKind::Folder;
      return S_ISLNK(info.st_mode) ? TEntryKind::Skipped : TEntryKind::File;
    }
    if (type == DT_DIR) return TEntryKind::Folder;
    return type == DT_LNK ? TEntryKind::Skipped : TEntryKind::File;
  }

  // `follow`: the path may end in a link (a root, or any folder with FollowLinks).
  void WalkFolder(const std::string& path, const std::string& targetFolder, bool follow) {
    const std::optional<std::vector<TEntry>> entries = ReadFolder(path, follow);
    if (!entries) return;
    for (const TEntry& entry : *entries) {
      if (entry.Kind == TEntryKind::Skipped || MatchesAny(Tree.Exclude, entry.Name)) continue;
      const std::string source = Joined(path, entry.Name);
      if (entry.Kind == TEntryKind::Folder) {
        WalkFolder(source, Joined(targetFolder, entry.Name), Tree.FollowLinks);
      } else if (MatchesAny(Includes, entry.Name)) {
        Listing.Jobs.push_back(
            {source, TargetPathInFolder(targetFolder, entry.Name, Tree.TargetExtension)});
      }
    }
  }

  const TTreeOptions& Tree;
  const std::vector<std::string>& Includes;
  std::set<TIdentity> Entered;
  TSourceTree Listing;
};

}  // namespace

TSourceTree ListSourceTree(const TTreeOptions& tree) {
  return TTreeWalk(tree).Walk();
}

}  // namespace sondrix::cli
