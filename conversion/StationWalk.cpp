#include "StationWalk.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

#include "ConversionHost.h"
#include "OutputFormat.h"
#include "SourceText.h"
#include "StationLayout.h"
#include "WorkerThread.h"

namespace sondrix {

struct TStationWalk::TChunkEnd {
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
struct TStationWalk::TThreadRecords {
  TStationRecord Station;
  TLevelRecord Level;
  std::uint64_t StationOffset = 0;  // where the current station's record starts
};

TStationWalk::TStationWalk(const TStationLayout& layout, std::string decimalSeparator,
                           TWalkPlan plan)
    : Layout(layout), DecimalSeparator(std::move(decimalSeparator)), Plan(plan) {}

TStationWalk::TChunkEnd TStationWalk::WalkChunk(TSourceText& source, std::uint64_t chunkEnd,
                                                std::int64_t remaining, TThreadRecords& records,
                                                TRecordSink& sink, TConversionHost* host,
                                                const std::atomic<bool>& stop) const {
  using TKind = TChunkEnd::TKind;
  // Relaxed: the flag carries no data, and a record more or less before the stop is harmless.
  const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
  for (;;) {
    if (remaining <= 0) {
      if (source.AtEnd()) return {TKind::SourceEnd};
      if (stopped()) return {TKind::Stopped};
      const std::uint64_t offset = source.Offset();
      const std::string_view line = source.ReadLineStart(StationLayoutColumns);
      if (offset >= chunkEnd && Layout.IsStationRecord(line)) {
        // Where the next chunk starts: it is read again there.
        source.MoveTo(offset);
        source.SetLineNumber(source.LineNumber() - 1);
        return {TKind::NextChunk};
      }
      if (const TFieldFailure failure =
              Layout.DecodeStation(line, DecimalSeparator, records.Station))
        return {TKind::Failed, 0, TKeptFailure(failure)};
      records.StationOffset = offset;
      sink.PutStation(records.Station);
      remaining = records.Station.DataRecords;
      continue;
    }
    if (stopped()) return {TKind::Stopped};
    if (const std::int64_t put = sink.PutDataRecords(source, remaining); put > 0) {
      remaining -= put;
      if (host != nullptr) host->StepProgressBy(put);
      continue;
    }
    // A level that the shortcut left: one line at a time, also to find its failure.
    if (!sink.HasRoomForLevel()) return {TKind::OutOfRoom, remaining};
    const std::string_view line = source.ReadLineStart(StationLayoutColumns);
    if (const TFieldFailure failure = Layout.DecodeLevel(line, records.Level))
      return {TKind::Failed, 0, TKeptFailure(failure)};
    sink.PutLevel(records.Level);
    --remaining;
    if (host != nullptr) host->StepProgress();
  }
}

TWalkResult TStationWalk::ResultOf(const TChunkEnd& end) const {
  switch (end.Kind) {
    case TChunkEnd::TKind::Stopped:
      return {TWalkEnd::Stopped};
    case TChunkEnd::TKind::Failed:
      return {TWalkEnd::WrongFormat, end.Failure};
    default:
      return {TWalkEnd::Completed};
  }
}

// What the two threads share: the second one's reader, sinks and result, and which chunk it does.
struct TStationWalk::TSecondThread {
  TSecondThread(const TSourceText& source, std::unique_ptr<TChunkSink> first,
                std::unique_ptr<TChunkSink> second)
      : Source(source.FileSystem()), Chunks{std::move(first), std::move(second)} {
    Source.ReadFileOf(source);
  }

  // Chunks 1, 3, 5... come here; two sinks take turns, one being filled while the output writes
  // the other.
  TChunkSink& ChunkOf(std::uint64_t chunk) { return *Chunks[(chunk >> 1) & 1]; }

  TSourceText Source;
  TThreadRecords Records;
  std::unique_ptr<TChunkSink> Chunks[2];
  std::uint64_t ChunkStart = 0;  // the chunk's first byte
  std::uint64_t ChunkEnd = 0;    // the next chunk's
  TChunkSink* Chunk = nullptr;
  std::atomic<bool> Abandon{false};

  // The result, read once the run is done.
  bool BeyondEnd = false;       // no station record from ChunkStart on
  bool Empty = false;           // no station record from ChunkStart to ChunkEnd
  std::uint64_t FirstLine = 0;  // where the chunk's first station record starts
  TChunkEnd End{TChunkEnd::TKind::Stopped};
  std::exception_ptr Failure;    // an I/O failure, at line Lines of the chunk
  std::int64_t Lines = 0;        // lines the chunk read, the last failed one too
  std::uint64_t StopOffset = 0;  // NextChunk, OutOfRoom: where the rest starts
};

void TStationWalk::ConvertOnSecondThread(TSecondThread& second) const {
  TSourceText& source = second.Source;
  second.BeyondEnd = false;
  second.Empty = false;
  second.Failure = nullptr;
  second.End = {TChunkEnd::TKind::Stopped};
  second.Chunk->Clear();
  try {
    // The first line that starts at or after ChunkStart: past the line holding the byte before.
    source.MoveTo(second.ChunkStart - 1);
    if (!source.AtEnd()) source.SkipLine();
    for (;;) {
      if (source.AtEnd()) {
        second.BeyondEnd = true;
        return;
      }
      if (source.Offset() >= second.ChunkEnd) {
        // No station record starts in the chunk (one station of many records): the chunk before
        // runs on into the next one, and this one is empty. Reading on to find a station record
        // would read such a source twice.
        second.Empty = true;
        return;
      }
      if (second.Abandon.load(std::memory_order_relaxed)) return;
      second.FirstLine = source.Offset();
      if (Layout.IsStationRecord(source.ReadLineStart(StationLayoutColumns))) break;
    }
    source.MoveTo(second.FirstLine);
    source.SetLineNumber(0);
    second.End = WalkChunk(source, second.ChunkEnd, 0, second.Records, *second.Chunk, nullptr,
                           second.Abandon);
  } catch (...) {
    second.Failure = std::current_exception();
  }
  second.Lines = source.LineNumber();
  second.StopOffset = source.Offset();
}

TWalkResult TStationWalk::Run(TSourceText& source, TOutputFormat& output, TConversionHost& host,
                              const std::atomic<bool>& stop) const {
  using TKind = TChunkEnd::TKind;
  constexpr std::uint64_t NoEnd = std::numeric_limits<std::uint64_t>::max();
  TThreadRecords records;
  TRecordSink& sink = output.Records();
  const auto walkHere = [&] {
    return ResultOf(WalkChunk(source, NoEnd, 0, records, sink, &host, stop));
  };
  const std::uint64_t chunkSize = Plan.ChunkSize;
  // A source within one chunk has nothing to hand the second thread, and its target fits one
  // block: neither the walk's nor the output's thread would pay for its start (a batch of 2,000
  // sources of 4-80 KiB started two threads per file).
  const bool withinOneChunk =
      Plan.Processors >= 2 && chunkSize != 0 && source.RemainingBytes() <= chunkSize;
  // With one processor the output's own thread would only take turns with this one.
  if (Plan.Processors < 2 || withinOneChunk) output.SetWritesAtOnce(true);
  // With two, an output that writes on a thread of its own keeps the second one busy: a second
  // walk thread left the writes to the first, which then did half the converting besides. One
  // 200 MB file, target on tmpfs, 2 processors: layout 511 0.30 -> 0.22 s, layout 31 0.46 ->
  // 0.32 s (medians of 7, against 0.18 and 0.28 s for dd writing the target's bytes).
  const bool writerTakesSecond = Plan.Processors == 2 && output.WritesAside();
  if (chunkSize == 0 || Plan.Processors < 2 || withinOneChunk || writerTakesSecond ||
      !source.CanMove()) {
    return walkHere();
  }
  std::unique_ptr<TChunkSink> first = output.NewChunkSink(chunkSize);
  std::unique_ptr<TChunkSink> secondSink = output.NewChunkSink(chunkSize);
  if (!first || !secondSink) return walkHere();

  TSecondThread second(source, std::move(first), std::move(secondSink));
  const auto job = [this, &second] { ConvertOnSecondThread(second); };
  std::optional<TWorkerThread> ownHelper;
  TWorkerThread* shared =
      Plan.Threads != nullptr ? Plan.Threads->Get(TRunThreads::Helper) : nullptr;
  if (shared != nullptr) {
    shared->SetJob(job);
  } else {
    ownHelper.emplace(job);
    if (!ownHelper->Started()) return walkHere();
  }
  TWorkerThread& helper = shared != nullptr ? *shared : *ownHelper;
  // Where the output's own threads are busy too (a NetCDF target's packers), the walk's waits
  // would take their processors: 200 MB of layout 511 to NetCDF on 2 processors, 0.742 -> 0.693 s
  // (medians of 5).
  helper.SetSpinning(Plan.Processors >= 2 + output.BusyThreads());
  // However the walk ends, the second thread is done before its reader and sinks go, and so is
  // any write of its records.
  struct TJoinSecondThread {
    TSecondThread& Second;
    TWorkerThread& Helper;
    TOutputFormat& Output;
    ~TJoinSecondThread() {
      Second.Abandon.store(true, std::memory_order_relaxed);
      Helper.Wait();
      Helper.SetSpinning(true);
      Output.Settle();
    }
  } join{second, helper, output};
  // The walk's two threads keep two processors busy: the output's own thread would only take
  // turns with them, each block handed over costing a wake and a switch. Layout 31 in memory
  // 731 -> 985 MB/s (medians of 9).
  if (Plan.Processors <= 2) output.SetWritesAtOnce(true);

  const auto convertAside = [&](std::uint64_t chunk) {
    second.ChunkStart = chunk * chunkSize;
    second.ChunkEnd = (chunk + 1) * chunkSize;
    second.Chunk = &second.ChunkOf(chunk);
    helper.Run();
  };
  convertAside(1);
  // Chunks 0, 2, 4... here, each starting where the source stands.
  for (std::uint64_t chunk = 0;; chunk += 2) {
    TChunkEnd end = WalkChunk(source, (chunk + 1) * chunkSize, 0, records, sink, &host, stop);
    if (end.Kind != TKind::NextChunk) return ResultOf(end);

    helper.Wait();
    if (second.Empty && !second.Failure) {
      // The chunk here ran through it; the next one starts where the source stands. Its sink
      // is free again only once the write of the one before has ended.
      output.WriteOut(nullptr);
      convertAside(chunk + 3);
      continue;
    }
    if (second.BeyondEnd || (!second.Failure && second.End.Kind == TKind::Stopped) ||
        second.FirstLine != source.Offset()) {
      // Only a source that changes under the walk gets here: the rest on this thread.
      return walkHere();
    }
    // What the second thread found, kept: it goes on with the chunk after next at once, while
    // this one writes out the chunk it did. Its sink is that of the chunk before, free once the
    // write of that chunk has ended.
    TChunkSink& done = *second.Chunk;
    const std::exception_ptr failure = second.Failure;
    const TChunkEnd secondEnd = second.End;
    const std::int64_t secondLines = second.Lines;
    const std::uint64_t stopOffset = second.StopOffset;
    const std::uint64_t stationOffset = second.Records.StationOffset;
    const bool goesOn = !failure && secondEnd.Kind != TKind::Failed &&
                        secondEnd.Kind != TKind::SourceEnd;
    if (goesOn) {
      output.Settle();
      convertAside(chunk + 3);
    }
    // Its records, also those before a failure, as this thread would have put them.
    output.WriteOut(&done);
    host.StepProgressBy(done.Levels());
    source.SetLineNumber(source.LineNumber() + secondLines);
    if (failure) std::rethrow_exception(failure);
    if (!goesOn) return ResultOf(secondEnd);
    const std::int64_t remaining = secondEnd.Kind == TKind::OutOfRoom ? secondEnd.Remaining : 0;
    if (remaining > 0) {
      // The rest of a chunk whose records did not fit its room: this thread's sink takes the
      // station again, from its record, before its remaining levels.
      const std::int64_t lines = source.LineNumber();
      source.MoveTo(stationOffset);
      const std::string_view line = source.ReadLineStart(StationLayoutColumns);
      if (Layout.DecodeStation(line, DecimalSeparator, records.Station)) {
        // Only a source that changes under the walk gets here.
        source.SetLineNumber(lines);
        source.MoveTo(stopOffset);
        return walkHere();
      }
      sink.ResumeStation(records.Station);
      source.SetLineNumber(lines);
    }
    source.MoveTo(stopOffset);
    if (remaining > 0) {
      end = WalkChunk(source, (chunk + 2) * chunkSize, remaining, records, sink, &host, stop);
      if (end.Kind != TKind::NextChunk) return ResultOf(end);
    }
  }
}

}  // namespace sondrix
