#include "BatchTargets.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace sondrix::cli {

namespace {

using TIdentity = std::pair<dev_t, ino_t>;

struct TPlace {
  std::string Path;
  std::optional<TIdentity> Identity;  // when the file exists
};

// Normalises paths, resolving each folder once: a batch of thousands of files in a few folders
// then costs at most a stat a file, where resolving every path again cost some 24 stat and 9
// readlink calls a file. In a folder that does not exist (the targets' folders of a tree, before
// the batch makes them) no file is looked for.
class TPlaces {
 public:
  // `identify`: also the file's device and inode, when it exists.
  TPlace Of(const std::string& path, bool identify = true) {
    namespace fs = std::filesystem;
    TPlace place;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    bool folderExists = true;
    if (name.empty() || name == "." || name == "..") {
      place.Path = Normal(path);
    } else {
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      auto known = Folders.find(folder);
      if (known == Folders.end()) {
        struct stat info {};
        known = Folders.emplace(folder, TFolder{Normal(folder), stat(folder.c_str(), &info) == 0})
                    .first;
      }
      place.Path = (fs::path(known->second.Normal) / name).string();
      folderExists = known->second.Exists;
    }
    // The name itself may be a link, or a second name of a file: its device and inode tell.
    struct stat info {};
    if (identify && folderExists && stat(path.c_str(), &info) == 0) {
      place.Identity = TIdentity{info.st_dev, info.st_ino};
    }
    return place;
  }

 private:
  static std::string Normal(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path normal = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) normal = fs::path(path).lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/')
      text.pop_back();
    return text;
  }

  struct TFolder {
    std::string Normal;
    bool Exists = false;
  };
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
  std::map<TIdentity, std::size_t> ById;
};

}  // namespace

std::string BatchCollision(const std::vector<TConversionJob>& jobs) {
  TPlaces places;
  TPlaceIndex targets;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TPlace target = places.Of(jobs[i].Target);
    if (const std::optional<std::size_t> earlier = targets.Find(target)) {
      return Quoted(jobs[*earlier].Source) + " and " + Quoted(jobs[i].Source) +
             " would both be converted into " + Quoted(jobs[*earlier].Target);
    }
    targets.Add(target, i);
  }
  // A source is a target only by its path when no target exists yet: no stat of the sources then
  // (a tree converted into a new folder).
  const bool identify = targets.HasIdentities();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (const std::optional<std::size_t> job = targets.Find(places.Of(jobs[i].Source, identify))) {
      const std::string into =
          Quoted(jobs[*job].Source) + " would be converted into " + Quoted(jobs[*job].Target);
      if (*job == i) return into + ", which is that source itself";
      return into + ", which is the source " + Quoted(jobs[i].Source) + " of this batch";
    }
  }
  return {};
}

}  // namespace sondrix::cli
