#pragma once

#include <functional>
#include <thread>

namespace sondrix {

// The processors this process may use (at least 1): those it may run on, no more than its
// container's CPU quota grants. A host that runs files side by side shares them out.
unsigned AvailableProcessors();

// Starts a thread with every signal blocked, so that signals stay with the thread that started
// the run (a stop request is its business) and none lands here before it runs. Raises
// std::system_error when the system refuses a thread.
std::thread StartThreadWithoutSignals(std::function<void()> body);

}  // namespace sondrix
