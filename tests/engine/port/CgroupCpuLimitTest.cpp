// The processors a container's CPU quota grants.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port/CgroupCpuLimit.h"
#include "sondrix/Threads.h"

namespace sondrix {
namespace {

// Cgroup files as a container shows them, and the processors they grant.
struct TCgroupCase {
  const char* Name;
  std::string ProcSelfCgroup;
  std::map<std::string, std::string> Files;
  std::optional<unsigned> Expected;
};

TEST(CgroupCpuLimit, TableOfCgroupFiles) {
  const std::string v2 = "0::/user.slice/app.scope\n";
  const std::string v2Own = "/sys/fs/cgroup/user.slice/app.scope/cpu.max";
  const std::string v2Parent = "/sys/fs/cgroup/user.slice/cpu.max";
  const std::string v1 = "12:cpu,cpuacct:/docker/abc\n11:memory:/docker/abc\n0::/\n";
  const std::vector<TCgroupCase> cases = {
      {"V2NoQuota", v2, {{v2Own, "max 100000\n"}}, std::nullopt},
      {"V2OneAndAHalfRoundsUp", v2, {{v2Own, "150000 100000\n"}}, 2u},
      {"V2ExactlyTwo", v2, {{v2Own, "200000 100000\n"}}, 2u},
      {"V2TinyQuotaIsOne", v2, {{v2Own, "1000 100000\n"}}, 1u},
      {"V2ParentBindsTighter", v2, {{v2Own, "400000 100000"}, {v2Parent, "100000 100000"}}, 1u},
      {"V2ParentLooser", v2, {{v2Own, "300000 100000"}, {v2Parent, "max 100000"}}, 3u},
      {"V2RootInAContainer", "0::/\n", {{"/sys/fs/cgroup/cpu.max", "50000 100000\n"}}, 1u},
      {"V2NoFile", v2, {}, std::nullopt},
      {"V2Garbage", v2, {{v2Own, "lots 100000"}}, std::nullopt},
      {"V2ZeroPeriod", v2, {{v2Own, "100000 0"}}, std::nullopt},
      {"V1Quota",
       v1,
       {{"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       3u},
      {"V1NoQuota",
       v1,
       {{"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"V1ContainerSeesItsCgroupAtTheRoot",
       v1,
       {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       1u},
      {"V1SeparateCpuController",
       "3:cpuacct:/\n2:cpu:/batch\n",
       {{"/sys/fs/cgroup/cpu/batch/cpu.cfs_quota_us", "400000"},
        {"/sys/fs/cgroup/cpu/batch/cpu.cfs_period_us", "100000"}},
       4u},
      {"NoCgroupsAtAll", "", {}, std::nullopt},
  };
  for (const TCgroupCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const TReadText read = [&](const std::string& path) -> std::optional<std::string> {
      const auto found = row.Files.find(path);
      if (found == row.Files.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(CgroupCpuLimit(row.ProcSelfCgroup, read), row.Expected);
  }
}

TEST(CgroupCpuLimit, ThisProcessIsNeverPlannedBelowOne) {
  EXPECT_GE(AvailableProcessors(), 1u);
  if (const std::optional<unsigned> limit = CurrentCgroupCpuLimit()) {
    EXPECT_GE(*limit, 1u);
  }
}

}  // namespace
}  // namespace sondrix
