#include "sondrix/BatchTargets.h"

#include <cerrno>
#include <cstring>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "port/BatchFolder.h"
#include "port/PathInfo.h"
#include "run/TargetFile.h"

namespace sondrix {

namespace {

struct TPlace {
  // Where the name lies: the device and inode of its deepest existing folder, then the rest of
  // the path below it, which does not exist yet.
  std::string Path;
  std::optional<TFileIdentity> Identity;  // when the file exists
};

// Places paths by the identity of their folders, each folder stat'ed once: two spellings of a
// folder, through a link or not, relative or absolute, are the same folder, with no path resolved
// (resolving every path cost some 24 stat and 9 readlink calls a file, resolving each folder 9
// readlink calls and a getcwd). A file is stat'ed only when asked for and its folder exists.
class TPlaces {
 public:
  // `identify`: also the file's device and inode, when it exists.
  TPlace Of(const std::string& path, bool identify = true) {
    TPlace place;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      // A folder named as a file: the folder itself.
      place.Path = Folder(path + "/").Key;
      return place;
    }
    const TFolder& folder = Folder(slash == std::string::npos ? "" : path.substr(0, slash + 1));
    place.Path = folder.Key + name;
    // The name itself may be a link, or a second name of a file: its device and inode tell.
    if (identify && folder.Exists) {
      if (const std::optional<TPathInfo> info = PathInfo(path)) place.Identity = info->Identity;
    }
    return place;
  }

 private:
  struct TFolder {
    std::string Key;  // ends in '/'
    bool Exists = false;
  };

  // `folder`: empty, or ending in '/'.
  const TFolder& Folder(const std::string& folder) {
    if (const auto known = Folders.find(folder); known != Folders.end()) return known->second;
    TFolder place;
    if (const std::optional<TPathInfo> info = PathInfo(folder.empty() ? "." : folder)) {
      place.Key =
          std::to_string(info->Identity.Device) + ":" + std::to_string(info->Identity.Index) + "/";
      place.Exists = true;
    } else {
      // Not there yet: the folder above it, and this one's name below that.
      std::string trimmed = folder;
      while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
      const std::size_t slash = trimmed.rfind('/');
      const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
      const std::string above = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
      if (trimmed.empty() || (above.empty() && folder.front() == '/')) {
        // The root, or a folder that cannot be reached at all: by its spelling.
        place.Key = folder;
      } else if (name == "." || name.empty()) {
        place.Key = Folder(above).Key;
      } else if (name == "..") {
        // Above a folder that does not exist: by its spelling, as the system will not reach it.
        place.Key = Folder(above).Key + "../";
      } else {
        place.Key = Folder(above).Key + name + "/";
      }
    }
    return Folders.emplace(folder, std::move(place)).first->second;
  }

  std::unordered_map<std::string, TFolder> Folders;
};

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Finds which earlier entry, if any, names the same file as the place.
class TPlaceIndex {
 public:
  std::optional<std::size_t> Find(const TPlace& place) const {
    if (const auto found = ByPath.find(place.Path); found != ByPath.end()) return found->second;
    if (place.Identity) {
      if (const auto found = ById.find(*place.Identity); found != ById.end()) return found->second;
    }
    return std::nullopt;
  }
  void Add(const TPlace& place, std::size_t job) {
    ByPath.emplace(place.Path, job);
    if (place.Identity) ById.emplace(*place.Identity, job);
  }
  // False when no entry names an existing file: nothing then has its identity to be found by.
  bool HasIdentities() const { return !ById.empty(); }

 private:
  std::map<std::string, std::size_t> ByPath;
  std::map<TFileIdentity, std::size_t> ById;
};

bool SamePlace(const TPlace& a, const TPlace& b) {
  return a.Path == b.Path || (a.Identity && b.Identity && *a.Identity == *b.Identity);
}

}  // namespace

std::string TargetPathInFolder(std::string_view folder, std::string_view source,
                               std::string_view extension) {
  const std::size_t slash = source.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  // A leading dot starts a hidden name, not an extension.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);

  std::string target(folder);
  if (!target.empty() && target.back() != '/') target += '/';
  target += stem;
  target += extension;
  return target;
}

TMessageText BatchCollision(const std::vector<TConversionJob>& jobs) {
  TPlaces places;
  TPlaceIndex targets;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TPlace target = places.Of(jobs[i].Target);
    if (const std::optional<std::size_t> earlier = targets.Find(target)) {
      return {"{1} and {2} would both be converted into {3}",
              {{Quoted(jobs[*earlier].Source)},
               {Quoted(jobs[i].Source)},
               {Quoted(jobs[*earlier].Target)}}};
    }
    targets.Add(target, i);
  }
  // A source is a target only by its path when no target exists yet: no stat of the sources then
  // (a tree converted into a new folder).
  const bool identify = targets.HasIdentities();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (const std::optional<std::size_t> job = targets.Find(places.Of(jobs[i].Source, identify))) {
      if (*job == i) {
        return {"{1} would be converted into {2}, which is that source itself",
                {{Quoted(jobs[*job].Source)}, {Quoted(jobs[*job].Target)}}};
      }
      return {"{1} would be converted into {2}, which is the source {3} of this batch",
              {{Quoted(jobs[*job].Source)}, {Quoted(jobs[*job].Target)}, {Quoted(jobs[i].Source)}}};
    }
  }
  return {};
}

TMessageText LogCollision(const std::string& log, const std::vector<TConversionJob>& jobs) {
  TPlaces places;
  const TPlace logPlace = places.Of(log);
  for (const TConversionJob& job : jobs) {
    // A missing log is known by its path alone: no stat of every file of a batch then.
    if (SamePlace(logPlace, places.Of(job.Source, logPlace.Identity.has_value()))) {
      return {"--log {1} names the source {2}", {{Quoted(log)}, {Quoted(job.Source)}}};
    }
    if (SamePlace(logPlace, places.Of(job.Target, logPlace.Identity.has_value()))) {
      return {"--log {1} names the target {2}", {{Quoted(log)}, {Quoted(job.Target)}}};
    }
  }
  return {};
}

namespace {

// Why the system would not make a folder, in words a host translates where it knows them.
TMessageArgument FolderFailureCause(int error) {
  switch (error) {
    case EROFS:
      return {"the file system is read-only", true};
    case EACCES:
    case EPERM:
      return {"access is denied", true};
    case ENOTDIR:
    case EEXIST:
      return {"a file of that name is in the way", true};
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return {"the disk is full", true};
    case EMFILE:
    case ENFILE:
      return {"too many open files", true};
    default:
      return {std::strerror(error)};
  }
}

}  // namespace

TMessageText MakeBatchFolder(const std::string& top, const std::string& below) {
  TBatchFolder made = OpenBatchFolder(top, below, true);
  if (made.Fd >= 0) {
    CloseBatchFolder(made);
    return {};
  }
  if (made.Link) return LinkRefusal(made.Failed, top);
  return {"The folder {1} cannot be made: {2}.", {{made.Failed}, FolderFailureCause(made.Error)}};
}

}  // namespace sondrix
