#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Records.h"

namespace sondrix {

class TConversionHost;
class TRecordSink;
class TSourceText;
class TStationLayout;

// Where a walk on one thread stopped.
struct TChunkEnd {
  enum class TKind {
    NextChunk,  // at the next chunk's first station record, left unread
    SourceEnd,
    Stopped,
    OutOfRoom,  // at a data record that the chunk's room no longer holds, left unread
    Failed,     // at the line that fails
  };
  TKind Kind;
  std::int64_t Remaining = 0;  // OutOfRoom: the station's data records still to come
  TKeptFailure Failure{};
};

// The records one thread decodes into, reused from record to record.
struct TThreadRecords {
  TStationRecord Station;
  TLevelRecord Level;
  std::uint64_t StationOffset = 0;  // where the current station's record starts
};

// The records of a stretch of the source, decoded on one thread into one sink: the loop that
// every thread of a walk runs.
class TChunkWalker {
 public:
  TChunkWalker(const TStationLayout& layout, std::string decimalSeparator);

  // Converts from the source's place until the first station record that starts at or after the
  // byte `chunkEnd`, which is left unread, or until the source ends, fails or `stop` is set;
  // `remaining` data records of the current station come first. Steps `host`'s progress when
  // given.
  TChunkEnd Walk(TSourceText& source, std::uint64_t chunkEnd, std::int64_t remaining,
                 TThreadRecords& records, TRecordSink& sink, TConversionHost* host,
                 const std::atomic<bool>& stop) const;

  // Walk to the source's end, stepping `host`'s progress.
  TChunkEnd WalkRest(TSourceText& source, TThreadRecords& records, TRecordSink& sink,
                     TConversionHost& host, const std::atomic<bool>& stop) const;

  // The station whose record starts at `stationOffset` again, resumed in `sink`; the source's
  // place and line number are left to the caller. False where the record no longer decodes: only
  // a source that changes under the walk gets there.
  bool ResumeStation(TSourceText& source, std::uint64_t stationOffset, TThreadRecords& records,
                     TRecordSink& sink) const;

  const TStationLayout& Layout() const { return StationLayout; }

 private:
  const TStationLayout& StationLayout;
  std::string DecimalSeparator;
};

}  // namespace sondrix
