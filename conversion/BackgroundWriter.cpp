#include "BackgroundWriter.h"

#include <csignal>
#include <system_error>
#include <utility>

#include <pthread.h>

namespace sondrix {

TBackgroundWriter::TBackgroundWriter(TFileSystem& files, bool ownThread) : Files(files) {
  if (!ownThread) return;
  // Signals stay with the thread that started the run: a stop request is its business, and a
  // write must not end early because a signal happened to land here. The thread is born with
  // every signal blocked, so none can reach it before it runs.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    Thread = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): then it writes at once
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TBackgroundWriter::~TBackgroundWriter() {
  if (!Thread.joinable()) return;
  {
    const std::lock_guard lock(Mutex);
    Quitting = true;
  }
  Changed.notify_all();
  Thread.join();
}

void TBackgroundWriter::Start(int fd, std::span<const char> bytes) {
  if (!Thread.joinable()) {
    try {
      Files.Write(fd, bytes);
    } catch (...) {
      const std::lock_guard lock(Mutex);
      Failure = std::current_exception();
    }
    return;
  }
  {
    const std::lock_guard lock(Mutex);
    Fd = fd;
    Bytes = bytes;
    Underway = true;
  }
  Changed.notify_all();
}

void TBackgroundWriter::Wait() {
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [this] { return !Underway; });
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
}

void TBackgroundWriter::Serve() {
  std::unique_lock lock(Mutex);
  for (;;) {
    Changed.wait(lock, [this] { return Underway || Quitting; });
    if (!Underway) return;
    const int fd = Fd;
    const std::span<const char> bytes = Bytes;
    lock.unlock();
    std::exception_ptr failure;
    try {
      Files.Write(fd, bytes);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    Failure = failure;
    Underway = false;
    Changed.notify_all();
  }
}

}  // namespace sondrix
