#include "run/StationWalk.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "formats/OutputFormat.h"
#include "layouts/StationLayout.h"
#include "run/RunThreads.h"
#include "run/WorkerThread.h"
#include "sondrix/ConversionHost.h"
#include "source/SourceText.h"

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

// What the first thread shares with each other one: that one's reader and sinks, and the chunks
// it is given, with what it found in each.
struct TStationWalk::TSecondThread {
  // A chunk given to the thread, and what it found there.
  struct TTask {
    std::uint64_t ChunkStart = 0;  // the chunk's first byte
    std::uint64_t ChunkEnd = 0;    // the next chunk's
    TChunkSink* Chunk = nullptr;
    bool BeyondEnd = false;       // no station record from ChunkStart on
    bool Empty = false;           // no station record from ChunkStart to ChunkEnd
    std::uint64_t FirstLine = 0;  // where the chunk's first station record starts
    TChunkEnd End{TChunkEnd::TKind::Stopped};
    std::exception_ptr Failure;       // an I/O failure, at line Lines of the chunk
    std::int64_t Lines = 0;           // lines the chunk read, the last failed one too
    std::uint64_t StopOffset = 0;     // NextChunk, OutOfRoom: where the rest starts
    std::uint64_t StationOffset = 0;  // OutOfRoom: where the station's record starts
  };

  TSecondThread(const TSourceText& source, TOutputFormat& output, std::unique_ptr<TChunkSink> first,
                std::unique_ptr<TChunkSink> second)
      : Source(source.FileSystem()), Output(output), Chunks{std::move(first), std::move(second)} {
    Source.ReadFileOf(source);
  }

  TSourceText Source;
  TOutputFormat& Output;  // whose own work the thread does while no chunk is given
  TThreadRecords Records;
  // Chunk n given to this thread (counted from 0) is Tasks[n % 2], into Chunks[n % 2]: one being
  // filled while the output writes the other, or while the one before waits for the first
  // thread.
  std::unique_ptr<TChunkSink> Chunks[2];
  TTask Tasks[2];
  std::uint64_t Taken = 0;  // results taken, counted by the first thread alone
  std::mutex Mutex;
  std::condition_variable Finished;
  std::uint64_t Given = 0;  // chunks given; under Mutex, as the next two
  std::uint64_t Done = 0;   // chunks done
  bool Running = false;     // a run of its job is under way or about to start
  std::atomic<bool> Abandon{false};
};

// The chunks given, in order, and the output's own work between them, until neither is left or
// the walk is abandoned.
void TStationWalk::ServeSecondThread(TSecondThread& second) const {
  // Whether the last look for the output's work found some: a chunk given meanwhile found this
  // run under way and is taken here.
  bool helped = true;
  for (;;) {
    std::uint64_t next = 0;
    bool given = false;
    {
      const std::lock_guard lock(second.Mutex);
      given = second.Done != second.Given;
      if (second.Abandon.load(std::memory_order_relaxed) || (!given && !helped)) {
        second.Running = false;
        return;
      }
      next = second.Done;
    }
    if (!given) {
      helped = second.Output.HelpOnce();
      continue;
    }
    helped = true;
    ConvertOnSecondThread(second, next & 1);
    {
      const std::lock_guard lock(second.Mutex);
      second.Done = next + 1;
    }
    second.Finished.notify_one();
  }
}

void TStationWalk::ConvertOnSecondThread(TSecondThread& second, std::size_t slot) const {
  TSecondThread::TTask& task = second.Tasks[slot];
  TSourceText& source = second.Source;
  task.BeyondEnd = false;
  task.Empty = false;
  task.Failure = nullptr;
  task.End = {TChunkEnd::TKind::Stopped};
  task.Chunk->Clear();
  const auto finish = [&] {
    task.Lines = source.LineNumber();
    task.StopOffset = source.Offset();
    task.StationOffset = second.Records.StationOffset;
  };
  try {
    // The first line that starts at or after ChunkStart: past the line holding the byte before.
    source.MoveTo(task.ChunkStart - 1);
    if (!source.AtEnd()) source.SkipLine();
    for (;;) {
      if (source.AtEnd()) {
        task.BeyondEnd = true;
        return finish();
      }
      if (source.Offset() >= task.ChunkEnd) {
        // No station record starts in the chunk (one station of many records): the chunk before
        // runs on into the next one, and this one is empty. Reading on to find a station record
        // would read such a source twice.
        task.Empty = true;
        return finish();
      }
      if (second.Abandon.load(std::memory_order_relaxed)) return finish();
      task.FirstLine = source.Offset();
      if (Layout.IsStationRecord(source.ReadLineStart(StationLayoutColumns))) break;
    }
    source.MoveTo(task.FirstLine);
    source.SetLineNumber(0);
    task.End =
        WalkChunk(source, task.ChunkEnd, 0, second.Records, *task.Chunk, nullptr, second.Abandon);
  } catch (...) {
    task.Failure = std::current_exception();
  }
  finish();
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
  // An output whose own threads do work of their own (a NetCDF target's packers) gets a walk
  // thread a processor, up to six: the first walk thread also hands every chunk on, and copying
  // the others' columns left it the longest. 200 MiB of layout 511 to NetCDF, walk threads
  // before -> after, medians of 7 in alternating turns: 3 processors 2 -> 3, 416 -> 371 ms; 4
  // processors 2 -> 3 -> 4, 393 -> 356 -> 326 ms; 8 processors 4 -> 6, 291 -> 266 ms; 15
  // processors 2 -> 4 -> 6, 368 -> 286 -> 257 ms; a walk thread more than processors was no
  // faster. The sheet is held up by its writes, which more walk threads only take turns with
  // (15 processors: 242 -> 267 ms).
  const unsigned helperCount =
      Plan.WalkThreads != 0       ? std::clamp<unsigned>(Plan.WalkThreads - 1, 1, MaxHelpers)
      : output.BusyThreads() == 0 ? 1
                                  : std::clamp<unsigned>(Plan.Processors - 1, 1, MaxHelpers);
  std::vector<std::unique_ptr<TSecondThread>> seconds;
  std::array<std::optional<TWorkerThread>, MaxHelpers> ownHelpers;
  std::vector<TWorkerThread*> helpers;
  static_assert(MaxHelpers <= 1 + TRunThreads::FurtherWalkThreads);
  for (unsigned k = 0; k < helperCount; ++k) {
    std::unique_ptr<TChunkSink> first = output.NewChunkSink(chunkSize);
    std::unique_ptr<TChunkSink> secondSink = output.NewChunkSink(chunkSize);
    if (!first || !secondSink) break;
    auto second =
        std::make_unique<TSecondThread>(source, output, std::move(first), std::move(secondSink));
    const auto job = [this, walker = second.get()] { ServeSecondThread(*walker); };
    const int role = k == 0 ? TRunThreads::Helper : TRunThreads::FurtherWalk + int(k) - 1;
    TWorkerThread* helper = Plan.Threads != nullptr ? Plan.Threads->Get(role) : nullptr;
    if (helper != nullptr) {
      helper->SetJob(job);
    } else {
      ownHelpers[k].emplace(job);
      if (!ownHelpers[k]->Started()) break;
      helper = &*ownHelpers[k];
    }
    seconds.push_back(std::move(second));
    helpers.push_back(helper);
  }
  // As many as the system gave.
  if (helpers.empty()) return walkHere();
  const std::uint64_t walkThreads = helpers.size() + 1;
  // Where the output's own threads are busy too (a NetCDF target's packers), the walk's waits
  // would take their processors: 200 MB of layout 511 to NetCDF on 2 processors, 0.742 -> 0.693 s
  // (medians of 5).
  for (TWorkerThread* helper : helpers)
    helper->SetSpinning(Plan.Processors >= walkThreads + output.BusyThreads());
  // However the walk ends, the other threads are done before their readers and sinks go, and so
  // is any write of their records.
  struct TJoinOtherThreads {
    std::vector<std::unique_ptr<TSecondThread>>& Seconds;
    std::vector<TWorkerThread*>& Helpers;
    TOutputFormat& Output;
    ~TJoinOtherThreads() {
      for (const auto& second : Seconds)
        second->Abandon.store(true, std::memory_order_relaxed);
      for (TWorkerThread* helper : Helpers) {
        helper->Wait();
        helper->SetSpinning(true);
      }
      Output.Settle();
    }
  } join{seconds, helpers, output};
  // The walk's two threads keep two processors busy: the output's own thread would only take
  // turns with them, each block handed over costing a wake and a switch. Layout 31 in memory
  // 731 -> 985 MB/s (medians of 9).
  if (Plan.Processors <= walkThreads) output.SetWritesAtOnce(true);

  // With one or two other threads, this one walks a chunk between their rounds; with more, the
  // first chunk alone, then only writes out theirs: writing out three threads' chunks and walking
  // its own made it the longest thread by far (4 processors: 288 ms of a 355 ms run, the others
  // 107 each). 200 MiB of layout 511 to NetCDF, medians of 7: 15 processors 247 -> 212 ms, 4
  // processors 328 -> 320 ms; with 3 it was 375 -> 409 ms, a walking thread fewer.
  const std::size_t here = helpers.size();
  const bool walksOn = helpers.size() <= 2;
  const std::uint64_t stride = helpers.size() + (walksOn ? 1 : 0);
  const auto walkerOf = [&](std::uint64_t chunk) -> std::size_t {
    if (walksOn) return chunk % stride == 0 ? here : chunk % stride - 1;
    return (chunk - 1) % stride;
  };
  // Gives thread k the chunk, into the sink of its chunk two before; starts a run of its job
  // where none is under way.
  const auto convertAside = [&](std::size_t k, std::uint64_t chunk) {
    TSecondThread& second = *seconds[k];
    bool start = false;
    {
      const std::lock_guard lock(second.Mutex);
      TSecondThread::TTask& task = second.Tasks[second.Given & 1];
      task.ChunkStart = chunk * chunkSize;
      task.ChunkEnd = (chunk + 1) * chunkSize;
      task.Chunk = second.Chunks[second.Given & 1].get();
      ++second.Given;
      start = !second.Running;
      second.Running = true;
    }
    if (start) {
      // The run before has returned or is about to.
      helpers[k]->Wait();
      helpers[k]->Run();
    }
  };
  // Thread k's next chunk, once done; the output's own work meanwhile, while there is some.
  const auto awaitTask = [&](std::size_t k) -> TSecondThread::TTask& {
    TSecondThread& second = *seconds[k];
    const std::uint64_t n = second.Taken++;
    for (;;) {
      {
        const std::lock_guard lock(second.Mutex);
        if (second.Done > n) return second.Tasks[n & 1];
      }
      if (!output.HelpOnce()) break;
    }
    std::unique_lock lock(second.Mutex);
    second.Finished.wait(lock, [&] { return second.Done > n; });
    return second.Tasks[n & 1];
  };
  // With more than one other thread, each has two chunks given, the second to go on with while
  // the first waits to be written out; a chunk's sink is given again once the output has let it
  // go, at the write after its own.
  const bool ahead = helpers.size() > 1;
  struct TPending {
    std::size_t Thread = 0;
    std::uint64_t Chunk = 0;
    bool Any = false;
  } pending;
  const auto writeOut = [&](const TChunkSink* chunk) {
    output.WriteOut(chunk);
    if (pending.Any) convertAside(pending.Thread, pending.Chunk);
    pending.Any = false;
  };
  for (std::size_t k = 0; k < helpers.size(); ++k)
    convertAside(k, k + 1);
  if (ahead) {
    for (std::size_t k = 0; k < helpers.size(); ++k)
      convertAside(k, k + 1 + stride);
  }
  // Chunk 0 here, starting where the source stands; each after it where walkerOf says, in
  // order.
  TChunkEnd end = WalkChunk(source, chunkSize, 0, records, sink, &host, stop);
  if (end.Kind != TKind::NextChunk) return ResultOf(end);
  for (std::uint64_t chunk = 1;; ++chunk) {
    const std::size_t k = walkerOf(chunk);
    if (k == here) {
      end = WalkChunk(source, (chunk + 1) * chunkSize, 0, records, sink, &host, stop);
      if (end.Kind != TKind::NextChunk) return ResultOf(end);
      continue;
    }
    // Where this thread walks no more chunks of its own, here is where it sees a stop.
    if (stop.load(std::memory_order_relaxed)) return ResultOf({TKind::Stopped});
    const TSecondThread::TTask& task = awaitTask(k);
    const std::uint64_t nextOfThread = chunk + (ahead ? 2 : 1) * stride;
    if (task.Empty && !task.Failure) {
      // The chunk before ran through it; the next one starts where the source stands. Its
      // sink is free again only once the write of the one before has ended.
      writeOut(nullptr);
      if (ahead) {
        pending = {k, nextOfThread, true};
      } else {
        convertAside(k, nextOfThread);
      }
      continue;
    }
    if (task.BeyondEnd || (!task.Failure && task.End.Kind == TKind::Stopped) ||
        task.FirstLine != source.Offset()) {
      // Only a source that changes under the walk gets here: the rest on this thread.
      return walkHere();
    }
    // What the thread found stays as it is until this loop is done with it: its place is given
    // again two chunks of that thread on.
    const bool goesOn =
        !task.Failure && task.End.Kind != TKind::Failed && task.End.Kind != TKind::SourceEnd;
    if (goesOn && !ahead) {
      // With one other thread it goes on with its next chunk at once, while this one writes out
      // the chunk it did, into the sink of its chunk before: free once the write after that
      // one's has ended.
      output.Settle();
      convertAside(k, nextOfThread);
    }
    // Its records, also those before a failure, as this thread would have put them.
    writeOut(task.Chunk);
    if (goesOn && ahead) pending = {k, nextOfThread, true};
    host.StepProgressBy(task.Chunk->Levels());
    source.SetLineNumber(source.LineNumber() + task.Lines);
    if (task.Failure) std::rethrow_exception(task.Failure);
    if (!goesOn) return ResultOf(task.End);
    const std::int64_t remaining = task.End.Kind == TKind::OutOfRoom ? task.End.Remaining : 0;
    if (remaining > 0) {
      // The rest of a chunk whose records did not fit its room: this thread's sink takes the
      // station again, from its record, before its remaining levels.
      const std::int64_t lines = source.LineNumber();
      source.MoveTo(task.StationOffset);
      const std::string_view line = source.ReadLineStart(StationLayoutColumns);
      if (Layout.DecodeStation(line, DecimalSeparator, records.Station)) {
        // Only a source that changes under the walk gets here.
        source.SetLineNumber(lines);
        source.MoveTo(task.StopOffset);
        return walkHere();
      }
      sink.ResumeStation(records.Station);
      source.SetLineNumber(lines);
    }
    source.MoveTo(task.StopOffset);
    if (remaining > 0) {
      end = WalkChunk(source, (chunk + 1) * chunkSize, remaining, records, sink, &host, stop);
      if (end.Kind != TKind::NextChunk) return ResultOf(end);
    }
  }
}

}  // namespace sondrix
