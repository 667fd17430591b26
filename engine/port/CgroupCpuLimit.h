#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sondrix {

// The text of a file, or none where it cannot be read.
using TReadText = std::function<std::optional<std::string>(const std::string& path)>;

// The whole processors a container's CPU quota grants this process, rounded up, at least 1; none
// without a quota. `procSelfCgroup` is the text of /proc/self/cgroup; `read` reads the cgroup
// files under /sys/fs/cgroup. Version 2: the smallest cpu.max ("QUOTA PERIOD", "max" for none)
// from the process's own cgroup up to the root; version 1: cpu.cfs_quota_us over
// cpu.cfs_period_us (-1 for none) of the cpu controller's cgroup, or of the nearest folder above
// it that exists (a container sees its own cgroup at the root).
std::optional<unsigned> CgroupCpuLimit(std::string_view procSelfCgroup, const TReadText& read);

// The same of the running process.
std::optional<unsigned> CurrentCgroupCpuLimit();

}  // namespace sondrix
