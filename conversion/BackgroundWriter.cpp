#include "BackgroundWriter.h"

#include <utility>

namespace sondrix {

TBackgroundWriter::TBackgroundWriter(TFileSystem& files, bool ownThread)
    : Files(files), OwnThread(ownThread) {}

void TBackgroundWriter::Start(int fd, std::span<const char> bytes,
                              std::span<const char> moreBytes) {
  if (OwnThread && !AtOnce && !Thread) {
    OwnThread = false;
    Thread.emplace([this] { Write(); });
    // Refused by the system: it writes at once.
    if (!Thread->Started()) Thread.reset();
  }
  Fd = fd;
  Bytes = bytes;
  MoreBytes = moreBytes;
  if (!Thread || AtOnce) {
    Write();
    return;
  }
  Thread->Run();
}

void TBackgroundWriter::Write() {
  try {
    if (!Bytes.empty()) Files.Write(Fd, Bytes);
    if (!MoreBytes.empty()) Files.Write(Fd, MoreBytes);
  } catch (...) {
    Failure = std::current_exception();
  }
}

void TBackgroundWriter::Wait() {
  WaitKeepingFailure();
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
}

void TBackgroundWriter::WaitKeepingFailure() {
  if (Thread) Thread->Wait();
}

}  // namespace sondrix
