#pragma once

#include <cstddef>

namespace sondrix {

class TRunThreads;

// How a walk uses the machine, decided once a run; a host may decide it for its runs
// (TRunSettings::WalkPlan), as one that converts files side by side does.
struct TWalkPlan {
  // Source bytes a chunk starts from: large enough that a hand-over is rare beside a chunk's
  // work, small enough that a chunk's rows stay in the second-level cache. Against 256 KiB, since
  // the waits spin: layout 31 in memory 986-1104 -> 1127-1207 MB/s, layout 511 1251-1383 ->
  // 1712-2023 MB/s (medians of 11); 64 and 512 KiB were slower.
  static constexpr std::size_t DefaultChunkSize = std::size_t{128} << 10;

  // 0: the whole walk on one thread. A run takes its output's own size (WalkChunkSize) in place
  // of the default.
  std::size_t ChunkSize = DefaultChunkSize;
  // The walk takes a second thread from two on, and with two the output writes on the walk's
  // first thread instead of its own; but an output that writes aside (TOutputSchedule::WritesAside)
  // takes the second processor itself with two, and the walk a second thread from three on.
  unsigned Processors = 1;
  // Threads of a walk that takes more than one, at most 6; 0: as suits the output and the
  // processors (two; one a processor for an output with busy threads of its own).
  unsigned WalkThreads = 0;
  // Where the second thread comes from; none: one of the walk's own, for this walk alone. A run
  // puts the threads it keeps from run to run here: a host leaves it none.
  TRunThreads* Threads = nullptr;
};

}  // namespace sondrix
