#include "SourceTree.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "ErrorReportText.h"
#include "FolderListing.h"
#include "sondrix/IoError.h"

namespace sondrix::cli {

namespace {

const std::vector<std::string> DefaultIncludes = {"*.dat", "*.DAT"};

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& name) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return NameMatches(pattern, name); });
}

std::string FailureText(int error, const std::string& path) {
  return ErrorReportText(TIoError::FromErrno(error, path).what());
}

// "a" + "b" -> "a/b", without doubling a slash the folder ends in.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

class TTreeWalk {
 public:
  explicit TTreeWalk(const TTreeOptions& tree)
      : Tree(tree), Includes(tree.Include.empty() ? DefaultIncludes : tree.Include) {}

  TSourceTree Walk() {
    for (const std::string& root : Tree.Roots) {
      // A root is taken as named, through a link too, as a file named on the command line is.
      int error = 0;
      const std::optional<TEntryKind> kind = KindOfPath(root, error);
      if (!kind) {
        Listing.Problems.push_back({root, FailureText(error, root), exit_status::IoFailure});
      } else if (*kind == TEntryKind::Folder) {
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
  std::optional<std::vector<TFolderEntry>> ReadFolder(const std::string& path, bool follow) {
    TFolderListing listing = ListFolder(path, follow, Tree.FollowLinks, Entered);
    if (listing.WalkedBefore) {
      // Only a link leads back to a folder already walked: a loop, or a second way in.
      Listing.Problems.push_back(
          {path,
           "A folder already walked, reached again through a symbolic link; not entered "
           "again",
           0});
      return std::nullopt;
    }
    if (listing.Error != 0) {
      Listing.Problems.push_back({path, FailureText(listing.Error, path), exit_status::IoFailure});
    }
    if (listing.Entries) {
      std::sort(listing.Entries->begin(), listing.Entries->end(),
                [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    }
    return std::move(listing.Entries);
  }

  // `follow`: the path may end in a link (a root, or any folder with FollowLinks).
  void WalkFolder(const std::string& path, const std::string& targetFolder, bool follow) {
    const std::optional<std::vector<TFolderEntry>> entries = ReadFolder(path, follow);
    if (!entries) return;
    for (const TFolderEntry& entry : *entries) {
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
  std::set<TFolderIdentity> Entered;
  TSourceTree Listing;
};

}  // namespace

TSourceTree ListSourceTree(const TTreeOptions& tree) {
  return TTreeWalk(tree).Walk();
}

}  // namespace sondrix::cli
