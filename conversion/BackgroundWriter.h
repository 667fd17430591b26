#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

#include "FileSystem.h"

namespace sondrix {

// Writes one block at a time on a thread of its own, so that the next block is built while the
// kernel copies the last one: the write calls of a conversion are about half of its time. The
// thread starts with the first write it is handed, so a run that writes at once never has one.
// Without the thread (not asked for, or not granted by the system) it writes at once, and a
// failure still waits for Wait.
class TBackgroundWriter {
 public:
  TBackgroundWriter(TFileSystem& files, bool ownThread);
  TBackgroundWriter(const TBackgroundWriter&) = delete;
  TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;
  // Lets the write under way finish and ends the thread; a failure of that write is dropped.
  ~TBackgroundWriter();

  // Hands the bytes over to be written to `fd`, then `moreBytes`; they must stay as they are
  // until Wait returns. Wait first: one write at a time.
  void Start(int fd, std::span<const char> bytes, std::span<const char> moreBytes = {});

  // From now on, writes at once (true) or on the thread again, if there is one (false). Only
  // with no write under way.
  void SetWritesAtOnce(bool atOnce) { AtOnce = atOnce; }

  // Returns once no write is under way; raises the failure of the last one, once.
  void Wait();
  // Wait, keeping the failure for the next Wait.
  void WaitKeepingFailure();

 private:
  void Serve();

  TFileSystem& Files;
  bool OwnThread;  // asked for, and not refused yet
  std::mutex Mutex;
  std::condition_variable Changed;
  int Fd = -1;
  std::span<const char> Bytes;
  std::span<const char> MoreBytes;
  bool Underway = false;
  bool Quitting = false;
  bool AtOnce = false;  // only the owner's thread reads it
  std::exception_ptr Failure;
  std::thread Thread;  // last: it starts once everything above exists; none for writes at once
};

}  // namespace sondrix
