#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Records.h"

namespace sondrix {

class TRunThreads;
class TSourceText;
class TStationLayout;

// Where one thread of a walk puts the records it decodes, in source order.
class TRecordSink {
 public:
  virtual ~TRecordSink() = default;

  // The station of the levels that follow; the sink copies what it keeps.
  virtual void PutStation(const TStationRecord& station) = 0;
  // The same station again, whose levels went on into another thread's sink that ran out of
  // room: its levels continue here, and it is no new station.
  virtual void ResumeStation(const TStationRecord& station) = 0;
  // False once a chunk's room is full: the walk then leaves the rest to its first thread.
  virtual bool HasRoomForLevel() const { return true; }
  virtual void PutLevel(const TLevelRecord& level) = 0;
  // An output's own shortcut past the typed records: puts at most `count` of the next data
  // records straight from the lines that the source's buffer holds whole, and returns how many.
  // It stops before any line it does not take, which the walk then decodes and puts as a level
  // (or fails at). None by default.
  virtual std::int64_t PutDataRecords(TSourceText& /*source*/, std::int64_t /*count*/) { return 0; }
};

// The records of a chunk of the source converted on a second thread, held until the output
// writes them out in order.
class TChunkSink : public TRecordSink {
 public:
  virtual void Clear() = 0;
  // Levels put since Clear, also those before a failure: they go out as the first thread's would.
  virtual std::int64_t Levels() const = 0;
};

// How a run may spread an output over threads: chunks of the source converted aside into sinks
// of their own, writes on a thread of the output's own, work of its own threads that the walk's
// may lend a hand with. Every call comes from the walk's first thread but HelpOnce. I/O failures
// are raised as TIoError by any call.
class TOutputSchedule {
 public:
  virtual ~TOutputSchedule() = default;

  // A chunk's own sink for another thread, with room for about `sourceBytes` of source; none
  // when this output takes its records on one thread only.
  virtual std::unique_ptr<TChunkSink> NewChunkSink(std::size_t /*sourceBytes*/) { return nullptr; }
  // The chunk's records after everything put so far. The chunk stays unchanged until the next
  // WriteOut or Settle returns; a WriteOut with no chunk only lets the chunk before go.
  virtual void WriteOut(const TChunkSink* chunk) = 0;
  // Returns once no write is under way; a failure is kept for Close.
  virtual void Settle() {}
  // Where the walk's two threads already keep both processors busy, the output writes on the
  // calling thread instead of one of its own.
  virtual void SetWritesAtOnce(bool /*atOnce*/) {}
  // True when the output writes on a thread of its own unless told otherwise: with two processors
  // that thread and a walk on one thread keep both busy.
  virtual bool WritesAside() const { return false; }
  // Threads of its own that the output keeps busy while the walk runs (a NetCDF target's
  // packers), known from Begin on.
  virtual unsigned BusyThreads() const { return 0; }
  // A piece of the output's own work that any thread may do (a chunk to compress), done here if
  // one waits: for a walk thread that would otherwise wait. False when none waited. Safe beside
  // the first thread's calls.
  virtual bool HelpOnce() { return false; }
  // Source bytes a chunk of the walk should start from, for an output whose chunks go further
  // than a sheet's rows; 0: the walk's own choice.
  virtual std::size_t WalkChunkSize() const { return 0; }
  // Threads kept from run to run, which the output's own thread comes from if it needs one; they
  // outlive the output. Before Open.
  virtual void ShareThreads(TRunThreads& /*threads*/) {}
};

// A target format: receives a source's records, in order, and makes the target of them.
// I/O failures are raised as TIoError by any call.
class TOutputFormat {
 public:
  virtual ~TOutputFormat() = default;

  virtual void Open(const std::string& targetPath) = 0;
  // Before the first record: the layout and the cruise of the source's first line.
  virtual void Begin(const TStationLayout& layout, const TCruise& cruise) = 0;
  // The records of the walk's first thread, which go out in order.
  virtual TRecordSink& Records() = 0;
  // The target complete: what was put is written out and the file takes its name; with `sync`,
  // on the disk before it does, and the name after. A failure is raised.
  virtual void Close(bool sync) = 0;
  // The target given up: removed, so that nothing looks like a result.
  virtual void Discard() = 0;
  // Fields written out whose number Fortran's two blank modes read differently (TFieldNote),
  // for an output that reads fields as numbers.
  virtual std::int64_t FieldNotices() const { return 0; }

  // How a run may spread this output over threads, the same for the output's life; none: the
  // walk puts every record on its first thread, and the output writes there.
  virtual TOutputSchedule* Schedule() { return nullptr; }
};

}  // namespace sondrix
