#include "port/CgroupCpuLimit.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace sondrix {

namespace {

constexpr std::string_view CgroupRoot = "/sys/fs/cgroup";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> Number(std::string_view text) {
  text = Trimmed(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whole processors of a quota per period; none for no quota or a text that makes no sense.
std::optional<unsigned> Processors(std::optional<std::int64_t> quota,
                                   std::optional<std::int64_t> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  const std::int64_t whole = (*quota + *period - 1) / *period;
  return static_cast<unsigned>(std::clamp<std::int64_t>(whole, 1, 1 << 20));
}

std::optional<unsigned> FromCpuMax(std::string_view text) {
  text = Trimmed(text);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;  // "max" alone, or nothing
  if (Trimmed(text.substr(0, space)) == "max") return std::nullopt;
  return Processors(Number(text.substr(0, space)), Number(text.substr(space + 1)));
}

std::optional<unsigned> Smaller(std::optional<unsigned> a, std::optional<unsigned> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// "/a/b" -> "/a" -> "": the cgroup and those above it, each as a path under a root.
std::vector<std::string> CgroupAndAbove(std::string_view cgroup) {
  std::string path(Trimmed(cgroup));
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  std::vector<std::string> paths;
  for (;;) {
    paths.push_back(path);
    if (path.empty()) return paths;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
}

}  // namespace

std::optional<unsigned> CgroupCpuLimit(std::string_view procSelfCgroup, const TReadText& read) {
  std::optional<std::string> v2Path;
  std::optional<std::string> v1Path;
  // Lines "ID:CONTROLLERS:PATH"; version 2 is "0::PATH".
  while (!procSelfCgroup.empty()) {
    const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
    const std::string_view line = procSelfCgroup.substr(0, end);
    procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty()) {
      v2Path = path;
      continue;
    }
    std::string_view rest = controllers;
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      if (rest.substr(0, comma) == "cpu") v1Path = path;
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }

  std::optional<unsigned> limit;
  if (v1Path) {
    for (const std::string_view mount : {"/cpu,cpuacct", "/cpuacct,cpu", "/cpu"}) {
      const std::string base = std::string(CgroupRoot) + std::string(mount);
      bool found = false;
      for (const std::string& cgroup : CgroupAndAbove(*v1Path)) {
        const std::optional<std::string> quota = read(base + cgroup + "/cpu.cfs_quota_us");
        if (!quota) continue;
        limit =
            Processors(Number(*quota),
                       Number(read(base + cgroup + "/cpu.cfs_period_us").value_or(std::string())));
        found = true;
        break;
      }
      if (found) break;
    }
  }
  if (v2Path) {
    // A parent's quota binds its children too: the smallest on the way up.
    for (const std::string& cgroup : CgroupAndAbove(*v2Path)) {
      if (const std::optional<std::string> max =
              read(std::string(CgroupRoot) + cgroup + "/cpu.max"))
        limit = Smaller(limit, FromCpuMax(*max));
    }
  }
  return limit;
}

std::optional<unsigned> CurrentCgroupCpuLimit() {
  const TReadText read = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
  };
  const std::optional<std::string> cgroup = read("/proc/self/cgroup");
  if (!cgroup) return std::nullopt;
  return CgroupCpuLimit(*cgroup, read);
}

}  // namespace sondrix
