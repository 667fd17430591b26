#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Records.h"
#include "sondrix/WalkPlan.h"

namespace sondrix {

class TConversionHost;
class TOutputFormat;
class TRecordSink;
class TRunThreads;
class TSourceText;
class TStationLayout;
enum class TRecordKind;

enum class TWalkEnd { Completed, Stopped, WrongFormat };

struct TWalkResult {
  TWalkEnd End = TWalkEnd::Completed;
  // WrongFormat: what the line (the source's line number) holds wrong.
  TKeptFailure Failure{};
};

// The walk that every station layout shares: a station record announces how many data records
// follow, and each data record is one level. Failures of the source are values: the walk ends
// at the failing line.
//
// Where the file system reads at an offset and the output takes chunks, the walk cuts the source
// into chunks that begin at a station record and converts every other one on a second thread,
// into a chunk sink of its own, while this thread converts the one before (for an output with
// busy threads of its own, the chunks go round up to five other threads, and from three of them
// on this one only writes theirs out); the records go out in the source's order. A chunk is the
// lines from the first station record at or after its first byte to the first station record at
// or after the next chunk's first byte: in a source that converts, the threads on either side
// find the same boundary, and wherever they would not, the source fails before it. The target,
// the line of a failure and the records before it are those of a walk on one thread.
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

  struct TChunkEnd;
  struct TThreadRecords;
  struct TSecondThread;

  // Converts from the source's place until the first station record that starts at or after the
  // byte `chunkEnd`, which is left unread, or until the source ends, fails or `stop` is set;
  // `remaining` data records of the current station come first. Steps `host`'s progress when
  // given.
  TChunkEnd WalkChunk(TSourceText& source, std::uint64_t chunkEnd, std::int64_t remaining,
                      TThreadRecords& records, TRecordSink& sink, TConversionHost* host,
                      const std::atomic<bool>& stop) const;
  void ServeSecondThread(TSecondThread& second) const;
  // Chunk `slot` of its two.
  void ConvertOnSecondThread(TSecondThread& second, std::size_t slot) const;
  TWalkResult ResultOf(const TChunkEnd& end) const;

  const TStationLayout& Layout;
  std::string DecimalSeparator;
  TWalkPlan Plan;
};

}  // namespace sondrix
