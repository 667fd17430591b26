#include "BatchTargets.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace sondrix::cli {

namespace {

using TIdentity = std::pair<dev_t, ino_t>;

struct TPlace {
  std::string Path;
  std::optional<TIdentity> Identity;  // when the file exists
};

TPlace PlaceOf(const std::string& path) {
  namespace fs = std::filesystem;
  TPlace place;
  std::error_code error;
  fs::path normal = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) normal = fs::path(path).lexically_normal();
  place.Path = normal.string();
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) place.Identity = TIdentity{info.st_dev, info.st_ino};
  return place;
}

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

 private:
  std::map<std::string, std::size_t> ByPath;
  std::map<TIdentity, std::size_t> ById;
};

}  // namespace

std::string BatchCollision(const std::vector<TConversionJob>& jobs) {
  TPlaceIndex targets;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TPlace target = PlaceOf(jobs[i].Target);
    if (const std::optional<std::size_t> earlier = targets.Find(target)) {
      return Quoted(jobs[*earlier].Source) + " and " + Quoted(jobs[i].Source) +
             " would both be converted into " + Quoted(jobs[*earlier].Target);
    }
    targets.Add(target, i);
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (const std::optional<std::size_t> job = targets.Find(PlaceOf(jobs[i].Source))) {
      const std::string into =
          Quoted(jobs[*job].Source) + " would be converted into " + Quoted(jobs[*job].Target);
      if (*job == i) return into + ", which is that source itself";
      return into + ", which is the source " + Quoted(jobs[i].Source) + " of this batch";
    }
  }
  return {};
}

}  // namespace sondrix::cli
