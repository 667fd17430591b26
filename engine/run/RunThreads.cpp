#include "run/RunThreads.h"

namespace sondrix {

TWorkerThread* TRunThreads::Get(int role) {
  std::optional<TWorkerThread>& thread = Threads[role];
  if (!thread) {
    thread.emplace([] {});
    if (!thread->Started()) {
      // Asked again next time: the system may grant one then.
      thread.reset();
      return nullptr;
    }
  }
  return &*thread;
}

}  // namespace sondrix
