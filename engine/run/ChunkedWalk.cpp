#include "run/ChunkedWalk.h"

#include <exception>
#include <utility>

#include "formats/OutputFormat.h"
#include "sondrix/ConversionHost.h"
#include "source/SourceText.h"

namespace sondrix {

// What a run of the walk works on, on this thread.
struct TChunkedWalk::TWalkOn {
  TSourceText& Source;
  TRecordSink& Sink;
  TConversionHost& Host;
  const std::atomic<bool>& Stop;
  TThreadRecords Records{};

  // Only a source that changes under the walk gets here: the rest on this thread.
  TWalkResult Rest(const TChunkWalker& walker) {
    return WalkResultOf(walker.WalkRest(Source, Records, Sink, Host, Stop));
  }
  // Walks this thread's own stretch of the source, to the byte `chunkEnd`, after `remaining`
  // data records of the current station; the walk's result where it ends there.
  std::optional<TWalkResult> WalkTo(const TChunkWalker& walker, std::uint64_t chunkEnd,
                                    std::int64_t remaining) {
    const TChunkEnd end = walker.Walk(Source, chunkEnd, remaining, Records, Sink, &Host, Stop);
    if (end.Kind == TChunkEnd::TKind::NextChunk) return std::nullopt;
    return WalkResultOf(end);
  }
};

TChunkedWalk::TChunkedWalk(const TChunkWalker& walker, std::uint64_t chunkSize, unsigned processors,
                           std::vector<std::unique_ptr<TWalkHelper>> helpers,
                           TOutputSchedule& output)
    : Walker(walker),
      ChunkSize(chunkSize),
      Helpers(std::move(helpers)),
      Output(output),
      Here(Helpers.size()),
      // Writing out three threads' chunks and walking its own made this thread the longest by
      // far (4 processors: 288 ms of a 355 ms run, the others 107 each). 200 MiB of layout 511 to
      // NetCDF, medians of 7: 15 processors 247 -> 212 ms, 4 processors 328 -> 320 ms; with 3 it
      // was 375 -> 409 ms, a walking thread fewer.
      WalksOn(Helpers.size() <= 2),
      Stride(Helpers.size() + (WalksOn ? 1 : 0)),
      Ahead(Helpers.size() > 1) {
  const std::uint64_t walkThreads = Helpers.size() + 1;
  // Where the output's own threads are busy too (a NetCDF target's packers), the walk's waits
  // would take their processors: 200 MB of layout 511 to NetCDF on 2 processors, 0.742 -> 0.693 s
  // (medians of 5).
  for (const auto& helper : Helpers)
    helper->Thread().SetSpinning(processors >= walkThreads + Output.BusyThreads());
  // The walk's two threads keep two processors busy: the output's own thread would only take
  // turns with them, each block handed over costing a wake and a switch. Layout 31 in memory
  // 731 -> 985 MB/s (medians of 9).
  if (processors <= walkThreads) Output.SetWritesAtOnce(true);
}

TChunkedWalk::~TChunkedWalk() {
  for (const auto& helper : Helpers)
    helper->Abandon();
  for (const auto& helper : Helpers) {
    helper->Thread().Wait();
    helper->Thread().SetSpinning(true);
  }
  Output.Settle();
}

std::size_t TChunkedWalk::WalkerOf(std::uint64_t chunk) const {
  if (WalksOn) return chunk % Stride == 0 ? Here : chunk % Stride - 1;
  return (chunk - 1) % Stride;
}

void TChunkedWalk::Give(std::size_t helper, std::uint64_t chunk) {
  Helpers[helper]->Give(chunk * ChunkSize, (chunk + 1) * ChunkSize);
}

void TChunkedWalk::WriteOut(const TChunkSink* chunk) {
  Output.WriteOut(chunk);
  if (Pending.Any) Give(Pending.Helper, Pending.Chunk);
  Pending.Any = false;
}

TWalkResult TChunkedWalk::Run(TSourceText& source, TRecordSink& sink, TConversionHost& host,
                              const std::atomic<bool>& stop) {
  TWalkOn walk{source, sink, host, stop};
  for (std::size_t k = 0; k < Helpers.size(); ++k)
    Give(k, k + 1);
  if (Ahead) {
    for (std::size_t k = 0; k < Helpers.size(); ++k)
      Give(k, k + 1 + Stride);
  }
  // Chunk 0 here, starting where the source stands; each after it where WalkerOf says, in
  // order.
  if (std::optional<TWalkResult> ended = walk.WalkTo(Walker, ChunkSize, 0)) return *ended;
  for (std::uint64_t chunk = 1;; ++chunk) {
    const std::size_t k = WalkerOf(chunk);
    std::optional<TWalkResult> ended;
    if (k == Here) {
      ended = walk.WalkTo(Walker, (chunk + 1) * ChunkSize, 0);
    } else if (stop.load(std::memory_order_relaxed)) {
      // Where this thread walks no more chunks of its own, here is where it sees a stop.
      return {TWalkEnd::Stopped};
    } else {
      ended = TakeChunkOf(k, chunk, walk);
    }
    if (ended) return *ended;
  }
}

std::optional<TWalkResult> TChunkedWalk::TakeChunkOf(std::size_t k, std::uint64_t chunk,
                                                     TWalkOn& walk) {
  using TKind = TChunkEnd::TKind;
  const TWalkHelper::TTask& task = Helpers[k]->Await();
  const std::uint64_t nextOfHelper = chunk + (Ahead ? 2 : 1) * Stride;
  if (task.Empty && !task.Failure) {
    // The chunk before ran through it; the next one starts where the source stands. Its sink is
    // free again only once the write of the one before has ended.
    WriteOut(nullptr);
    if (Ahead) {
      Pending = {k, nextOfHelper, true};
    } else {
      Give(k, nextOfHelper);
    }
    return std::nullopt;
  }
  if (task.BeyondEnd || (!task.Failure && task.End.Kind == TKind::Stopped) ||
      task.FirstLine != walk.Source.Offset()) {
    return walk.Rest(Walker);
  }
  // What the helper found stays as it is until this is done with it: its place is given again
  // two chunks of that helper on.
  const bool goesOn =
      !task.Failure && task.End.Kind != TKind::Failed && task.End.Kind != TKind::SourceEnd;
  if (goesOn && !Ahead) {
    // With one helper it goes on with its next chunk at once, while this thread writes out the
    // chunk it did, into the sink of its chunk before: free once the write after that one's has
    // ended.
    Output.Settle();
    Give(k, nextOfHelper);
  }
  // Its records, also those before a failure, as this thread would have put them.
  WriteOut(task.Chunk);
  if (goesOn && Ahead) Pending = {k, nextOfHelper, true};
  walk.Host.StepProgressBy(task.Chunk->Levels());
  walk.Source.SetLineNumber(walk.Source.LineNumber() + task.Lines);
  if (task.Failure) std::rethrow_exception(task.Failure);
  if (!goesOn) return WalkResultOf(task.End);
  if (task.End.Kind == TKind::OutOfRoom && task.End.Remaining > 0)
    return ResumeChunk(task, chunk, walk);
  walk.Source.MoveTo(task.StopOffset);
  return std::nullopt;
}

std::optional<TWalkResult> TChunkedWalk::ResumeChunk(const TWalkHelper::TTask& task,
                                                     std::uint64_t chunk, TWalkOn& walk) {
  // This thread's sink takes the station again, from its record, before its remaining levels.
  TSourceText& source = walk.Source;
  const std::int64_t lines = source.LineNumber();
  const bool resumed = Walker.ResumeStation(source, task.StationOffset, walk.Records, walk.Sink);
  source.SetLineNumber(lines);
  source.MoveTo(task.StopOffset);
  if (!resumed) return walk.Rest(Walker);
  return walk.WalkTo(Walker, (chunk + 1) * ChunkSize, task.End.Remaining);
}

}  // namespace sondrix
