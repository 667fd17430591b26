#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/NoCopy.h"
#include "run/ChunkWalker.h"
#include "run/StationWalk.h"
#include "run/WalkHelper.h"

namespace sondrix {

class TChunkSink;
class TConversionHost;
class TOutputSchedule;
class TRecordSink;
class TSourceText;

// The first thread's side of a walk on more than one thread (TStationWalk): it hands the chunks
// round its helpers and walks some itself, and puts their records out in the source's order.
// However the walk ends, the helpers are done before they go, and so is any write of their
// records.
class TChunkedWalk : private TNoCopy {
 public:
  // `processors`: those the run may use, with which the waits spin or not.
  TChunkedWalk(const TChunkWalker& walker, std::uint64_t chunkSize, unsigned processors,
               std::vector<std::unique_ptr<TWalkHelper>> helpers, TOutputSchedule& output);
  ~TChunkedWalk();

  // As TStationWalk::Run, the source at its first station record; the records of the walk's own
  // chunks go into `sink`.
  TWalkResult Run(TSourceText& source, TRecordSink& sink, TConversionHost& host,
                  const std::atomic<bool>& stop);

 private:
  struct TWalkOn;

  // The helper that walks the chunk, or Here where this thread walks it.
  std::size_t WalkerOf(std::uint64_t chunk) const;
  void Give(std::size_t helper, std::uint64_t chunk);
  // The chunk's records out, and the chunk that waited for its sink given.
  void WriteOut(const TChunkSink* chunk);
  // Helper k's chunk, put out after everything before it; the walk's result where it ends.
  std::optional<TWalkResult> TakeChunkOf(std::size_t k, std::uint64_t chunk, TWalkOn& walk);
  // The rest of a chunk whose records did not fit its room, from its task's station, into this
  // thread's sink; the walk's result where it ends.
  std::optional<TWalkResult> ResumeChunk(const TWalkHelper::TTask& task, std::uint64_t chunk,
                                         TWalkOn& walk);

  const TChunkWalker& Walker;
  const std::uint64_t ChunkSize;
  std::vector<std::unique_ptr<TWalkHelper>> Helpers;
  TOutputSchedule& Output;
  const std::size_t Here;  // WalkerOf's this thread
  // With one or two helpers, this thread walks a chunk between their rounds; with more, the first
  // chunk alone.
  const bool WalksOn;
  const std::uint64_t Stride;  // chunks from one of a helper's to its next
  // With more than one helper, each has two chunks given, the second to go on with while the
  // first waits to be written out.
  const bool Ahead;
  // A chunk to be given once the output lets the sink of its helper's chunk before go.
  struct TPending {
    std::size_t Helper = 0;
    std::uint64_t Chunk = 0;
    bool Any = false;
  } Pending;
};

}  // namespace sondrix
