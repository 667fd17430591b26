#include "run/WalkHelper.h"

#include <utility>

#include "formats/OutputFormat.h"
#include "layouts/StationLayout.h"

namespace sondrix {

TWalkHelper::TWalkHelper(const TChunkWalker& walker, const TSourceText& source,
                         TOutputSchedule& output, std::unique_ptr<TChunkSink> first,
                         std::unique_ptr<TChunkSink> second)
    : Walker(walker),
      Source(source.FileSystem()),
      Output(output),
      Chunks{std::move(first), std::move(second)} {
  Source.ReadFileOf(source);
}

bool TWalkHelper::TakeThread(TWorkerThread* shared) {
  const auto job = [this] { Serve(); };
  if (shared != nullptr) {
    shared->SetJob(job);
    Worker = shared;
    return true;
  }
  OwnThread.emplace(job);
  if (!OwnThread->Started()) return false;
  Worker = &*OwnThread;
  return true;
}

void TWalkHelper::Give(std::uint64_t chunkStart, std::uint64_t chunkEnd) {
  bool start = false;
  {
    const std::lock_guard lock(Mutex);
    TTask& task = Tasks[Given & 1];
    task.ChunkStart = chunkStart;
    task.ChunkEnd = chunkEnd;
    task.Chunk = Chunks[Given & 1].get();
    ++Given;
    start = !Running;
    Running = true;
  }
  if (start) {
    // The run before has returned or is about to.
    Worker->Wait();
    Worker->Run();
  }
}

const TWalkHelper::TTask& TWalkHelper::Await() {
  const std::uint64_t n = Taken++;
  for (;;) {
    {
      const std::lock_guard lock(Mutex);
      if (Done > n) return Tasks[n & 1];
    }
    if (!Output.HelpOnce()) break;
  }
  std::unique_lock lock(Mutex);
  Finished.wait(lock, [&] { return Done > n; });
  return Tasks[n & 1];
}

void TWalkHelper::Serve() {
  // Whether the last look for the output's work found some: a chunk given meanwhile found this
  // run under way and is taken here.
  bool helped = true;
  for (;;) {
    std::uint64_t next = 0;
    bool given = false;
    {
      const std::lock_guard lock(Mutex);
      given = Done != Given;
      if (Abandoned.load(std::memory_order_relaxed) || (!given && !helped)) {
        Running = false;
        return;
      }
      next = Done;
    }
    if (!given) {
      helped = Output.HelpOnce();
      continue;
    }
    helped = true;
    Convert(next & 1);
    {
      const std::lock_guard lock(Mutex);
      Done = next + 1;
    }
    Finished.notify_one();
  }
}

void TWalkHelper::Convert(std::size_t slot) {
  TTask& task = Tasks[slot];
  task.BeyondEnd = false;
  task.Empty = false;
  task.Failure = nullptr;
  task.End = {TChunkEnd::TKind::Stopped};
  task.Chunk->Clear();
  try {
    if (FindFirstStation(task)) {
      Source.MoveTo(task.FirstLine);
      Source.SetLineNumber(0);
      task.End = Walker.Walk(Source, task.ChunkEnd, 0, Records, *task.Chunk, nullptr, Abandoned);
    }
  } catch (...) {
    task.Failure = std::current_exception();
  }
  task.Lines = Source.LineNumber();
  task.StopOffset = Source.Offset();
  task.StationOffset = Records.StationOffset;
}

bool TWalkHelper::FindFirstStation(TTask& task) {
  // The first line that starts at or after ChunkStart: past the line holding the byte before.
  Source.MoveTo(task.ChunkStart - 1);
  if (!Source.AtEnd()) Source.SkipLine();
  for (;;) {
    if (Source.AtEnd()) {
      task.BeyondEnd = true;
      return false;
    }
    if (Source.Offset() >= task.ChunkEnd) {
      // No station record starts in the chunk (one station of many records): the chunk before
      // runs on into the next one, and this one is empty. Reading on to find a station record
      // would read such a source twice.
      task.Empty = true;
      return false;
    }
    if (Abandoned.load(std::memory_order_relaxed)) return false;
    task.FirstLine = Source.Offset();
    if (Walker.Layout().IsStationRecord(Source.ReadLineStart(StationLayoutColumns))) return true;
  }
}

}  // namespace sondrix
