#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "run/ChunkWalker.h"
#include "sondrix/WalkPlan.h"

namespace sondrix {

class TConversionHost;
class TOutputFormat;
class TOutputSchedule;
class TRunThreads;
class TSourceText;
class TStationLayout;
class TWalkHelper;

enum class TWalkEnd { Completed, Stopped, WrongFormat };

struct TWalkResult {
  TWalkEnd End = TWalkEnd::Completed;
  // WrongFormat: what the line (the source's line number) holds wrong.
  TKeptFailure Failure{};
};

// The result of a walk that ended at `end`.
TWalkResult WalkResultOf(const TChunkEnd& end);

// The walk that every station layout shares: a station record announces how many data records
// follow, and each data record is one level. Failures of the source are values: the walk ends
// at the failing line.
//
// Where the file system reads at an offset and the output takes chunks (TOutputSchedule), the
// walk cuts the source into chunks that begin at a station record and converts every other one
// on a second thread (TWalkHelper), into a chunk sink of its own, while this thread converts the
// one before (for an output with busy threads of its own, the chunks go round up to five
// helpers, and from three of them on this thread only writes theirs out: TChunkedWalk); the
// records go out in the source's order. A chunk is the lines from the first station record at or
// after its first byte to the first station record at or after the next chunk's first byte: in a
// source that converts, the threads on either side find the same boundary, and wherever they
// would not, the source fails before it. The target, the line of a failure and the records
// before it are those of a walk on one thread.
class TStationWalk {
 public:
  TStationWalk(const TStationLayout& layout, std::string decimalSeparator, TWalkPlan plan);

  // From the source's place (a station record, line numbers counted from there) to its end.
  // Looks at `stop` before every batch of records (at most a buffer of the source) and ends
  // early once it is set; steps the host's progress once for every level.
  TWalkResult Run(TSourceText& source, TOutputFormat& output, TConversionHost& host,
                  const std::atomic<bool>& stop) const;

 private:
  // Walk threads besides the first, at most.
  static constexpr unsigned MaxHelpers = 5;

  // Whether the walk goes on more than one thread, telling the output where it writes.
  bool SpreadsOver(const TSourceText& source, TOutputSchedule& output) const;
  // The walk's helpers, as many as the plan and the output want and the system gives.
  std::vector<std::unique_ptr<TWalkHelper>> StartHelpers(const TSourceText& source,
                                                         TOutputSchedule& output) const;

  TChunkWalker Walker;
  TWalkPlan Plan;
};

}  // namespace sondrix
