#pragma once

#include <optional>

#include "core/NoCopy.h"
#include "run/WorkerThread.h"

namespace sondrix {

// The threads that the runs of one conversion after another share, each started the first time
// it is asked for and kept for the next run: a batch of files in turn starts none per file
// (a batch of 2,000 files started two or three a file over 128 KiB). Each serves one owner at a
// time, who sets its job (SetJob) and waits for its run before letting it go.
class TRunThreads : private TNoCopy {
 public:
  enum TRole : int {
    Helper,       // the second thread of a walk or of a count pass, never both at once
    Writer,       // an output's writes
    FurtherWalk,  // the third thread of a walk; FurtherWalk + 1 the fourth, and so on
  };
  static constexpr int FurtherWalkThreads = 4;

  // The thread for `role`, started now if it was not; null when the system refuses one.
  TWorkerThread* Get(int role);

 private:
  std::optional<TWorkerThread> Threads[FurtherWalk + FurtherWalkThreads];
};

}  // namespace sondrix
