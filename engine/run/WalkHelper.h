#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "core/NoCopy.h"
#include "run/ChunkWalker.h"
#include "run/WorkerThread.h"
#include "source/SourceText.h"

namespace sondrix {

class TChunkSink;
class TOutputSchedule;

// One of the threads of a walk besides its first: its own reader of the source, two chunk sinks
// of the output's, and the chunks that the first thread gives it, with what it found in each.
// Between chunks it does the output's own work (TOutputSchedule::HelpOnce).
class TWalkHelper : private TNoCopy {
 public:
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

  TWalkHelper(const TChunkWalker& walker, const TSourceText& source, TOutputSchedule& output,
              std::unique_ptr<TChunkSink> first, std::unique_ptr<TChunkSink> second);

  // Takes `shared` for its thread, or without one starts a thread of its own. False when the
  // system refuses that.
  bool TakeThread(TWorkerThread* shared);
  TWorkerThread& Thread() const { return *Worker; }

  // From the first thread: the chunk from byte `chunkStart` to `chunkEnd`, into the sink of the
  // chunk given two before; starts a run of the thread's job where none is under way.
  void Give(std::uint64_t chunkStart, std::uint64_t chunkEnd);
  // From the first thread: the next chunk's task, once done; the output's own work meanwhile,
  // while there is some. It stays as it is until the chunk given two after it.
  const TTask& Await();
  // The chunks given and not begun are left, and the one under way ends at its next station.
  void Abandon() { Abandoned.store(true, std::memory_order_relaxed); }

 private:
  // The job of the thread: the chunks given, in order, and the output's own work between them,
  // until neither is left or the walk is abandoned.
  void Serve();
  // Chunk `slot` of its two.
  void Convert(std::size_t slot);
  // Convert's search for the chunk's first station record; false where there is none.
  bool FindFirstStation(TTask& task);

  const TChunkWalker& Walker;
  TSourceText Source;
  TOutputSchedule& Output;  // whose own work the thread does while no chunk is given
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
  std::atomic<bool> Abandoned{false};
  TWorkerThread* Worker = nullptr;  // OwnThread's or a shared one
  // Last: its thread ends before the rest goes.
  std::optional<TWorkerThread> OwnThread;
};

}  // namespace sondrix
