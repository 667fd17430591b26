#include <algorithm>
#include <bit>
#include <optional>
#include <thread>

#include "port/WindowsCalls.h"
#include "sondrix/Threads.h"

namespace sondrix {

namespace {

// The processors of the process's affinity, where it runs in one group of processors (up to 64);
// across several the mask tells of one only, and every active processor counts.
unsigned AllowedProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  USHORT groups = 0;
  const bool oneGroup = ::GetProcessGroupAffinity(::GetCurrentProcess(), &groups, nullptr) == 0 &&
                        ::GetLastError() == ERROR_INSUFFICIENT_BUFFER && groups <= 1;
  if (oneGroup && ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 &&
      process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active != 0 ? active : std::max(std::thread::hardware_concurrency(), 1U);
}

// A job object's hard cap on the CPU rate, as whole processors rounded up: Windows' own quota,
// as a container's cgroup is on Linux.
std::optional<unsigned> JobCpuLimit() {
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
  if (::QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                  nullptr) == 0) {
    return std::nullopt;
  }
  const DWORD enabled = JOB_OBJECT_CPU_RATE_CONTROL_ENABLE | JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP;
  if ((rate.ControlFlags & enabled) != enabled || rate.CpuRate == 0) return std::nullopt;
  // The rate is of every processor of the system, in hundredths of a percent.
  const unsigned long long all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return static_cast<unsigned>(
      std::max<unsigned long long>((all * rate.CpuRate + 9999) / 10000, 1));
}

}  // namespace

unsigned AvailableProcessors() {
  const unsigned allowed = std::max(AllowedProcessors(), 1U);
  return std::min(allowed, JobCpuLimit().value_or(allowed));
}

}  // namespace sondrix
