#include "sondrix/Threads.h"

#include <algorithm>
#include <thread>

#include <sched.h>

#include "port/CgroupCpuLimit.h"

namespace sondrix {

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const unsigned allowed = sched_getaffinity(0, sizeof set, &set) == 0
                               ? static_cast<unsigned>(std::max(CPU_COUNT(&set), 1))
                               : std::max(std::thread::hardware_concurrency(), 1U);
  // A container may run on every processor but only for a share of the time: two threads on a
  // quota of one only take turns, and a spinning wait burns the other's share.
  return std::min(allowed, CurrentCgroupCpuLimit().value_or(allowed));
}

}  // namespace sondrix
