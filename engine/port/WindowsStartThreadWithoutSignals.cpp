#include <utility>

#include "sondrix/Threads.h"

namespace sondrix {

// Windows has no signal masks: Ctrl-C and Ctrl-Break reach the console's handler on a thread of
// the system's own, never one of these.
std::thread StartThreadWithoutSignals(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace sondrix
