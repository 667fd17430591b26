#include "BackgroundWriter.h"

#include <system_error>
#include <utility>

#include "WorkerThread.h"

namespace sondrix {

TBackgroundWriter::TBackgroundWriter(TFileSystem& files, bool ownThread)
    : Files(files), OwnThread(ownThread) {}

TBackgroundWriter::~TBackgroundWriter() {
  if (!Thread.joinable()) return;
  {
    const std::lock_guard lock(Mutex);
    Quitting = true;
  }
  Changed.notify_all();
  Thread.join();
}

void TBackgroundWriter::Start(int fd, std::span<const char> bytes,
                              std::span<const char> moreBytes) {
  if (OwnThread && !AtOnce && !Thread.joinable()) {
    OwnThread = false;
    try {
      Thread = StartThreadWithoutSignals([this] { Serve(); });
    } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): then it writes at once
    }
  }
  if (!Thread.joinable() || AtOnce) {
    try {
      if (!bytes.empty()) Files.Write(fd, bytes);
      if (!moreBytes.empty()) Files.Write(fd, moreBytes);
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
    MoreBytes = moreBytes;
    Underway = true;
  }
  Changed.notify_all();
}

void TBackgroundWriter::Wait() {
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [this] { return !Underway; });
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
}

void TBackgroundWriter::WaitKeepingFailure() {
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [this] { return !Underway; });
}

void TBackgroundWriter::Serve() {
  std::unique_lock lock(Mutex);
  for (;;) {
    Changed.wait(lock, [this] { return Underway || Quitting; });
    if (!Underway) return;
    const int fd = Fd;
    const std::span<const char> bytes = Bytes;
    const std::span<const char> moreBytes = MoreBytes;
    lock.unlock();
    std::exception_ptr failure;
    try {
      if (!bytes.empty()) Files.Write(fd, bytes);
      if (!moreBytes.empty()) Files.Write(fd, moreBytes);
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
