#pragma once

#include <exception>
#include <optional>
#include <span>

#include "core/NoCopy.h"
#include "port/FileSystem.h"
#include "run/WorkerThread.h"

namespace sondrix {

class TRunThreads;

// Writes one block at a time on a thread of its own, so that the next block is built while the
// kernel copies the last one: the write calls of a conversion are about half of its time. The
// thread starts with the first write it is handed, so a run that writes at once never has one.
// Without the thread (not asked for, or not granted by the system) it writes at once, and a
// failure still waits for Wait.
class TBackgroundWriter : private TNoCopy {
 public:
  TBackgroundWriter(TFileSystem& files, bool ownThread);
  // Lets the write under way finish and ends the thread; a failure of that write is dropped.
  ~TBackgroundWriter();

  // Hands the bytes over to be written to `fd`, then `moreBytes`; they must stay as they are
  // until Wait returns. Wait first: one write at a time.
  void Start(int fd, std::span<const char> bytes, std::span<const char> moreBytes = {});

  // From now on, writes at once (true) or on the thread again, if there is one (false). Only
  // with no write under way.
  void SetWritesAtOnce(bool atOnce) { AtOnce = atOnce; }

  // The thread from `threads`, which outlive this writer, instead of one of its own. Before the
  // first Start.
  void ShareThreads(TRunThreads& threads) { Shared = &threads; }

  // Returns once no write is under way; raises the failure of the last one, once.
  void Wait();
  // Wait, keeping the failure for the next Wait.
  void WaitKeepingFailure();

 private:
  void Write();

  TFileSystem& Files;
  bool OwnThread;  // asked for, and not refused yet
  // The write handed over; the thread reads them after Run, the owner the failure after Wait.
  int Fd = -1;
  std::span<const char> Bytes;
  std::span<const char> MoreBytes;
  bool AtOnce = false;  // only the owner's thread reads it
  std::exception_ptr Failure;
  TRunThreads* Shared = nullptr;
  TWorkerThread* Active = nullptr;  // the thread that writes: Thread's or a shared one
  // Last: its thread ends before the rest goes; none for writes at once. A worker thread, whose
  // waits spin before they sleep: with a condition alone the writer slept after every block and
  // was woken late for the next one, a wake each way per block (one 200 MB layout-511 file on
  // tmpfs, 2 processors: 0.26 -> 0.21 s).
  std::optional<TWorkerThread> Thread;
};

}  // namespace sondrix
