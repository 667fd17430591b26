#pragma once

namespace sondrix {

// The processors this process may use (at least 1): those it may run on, no more than its
// container's CPU quota grants (see CgroupCpuLimit).
unsigned AvailableProcessors();

}  // namespace sondrix
