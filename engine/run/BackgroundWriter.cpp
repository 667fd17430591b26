#include "run/BackgroundWriter.h"

#include <utility>

#include "run/RunThreads.h"

namespace sondrix {

TBackgroundWriter::TBackgroundWriter(TFileSystem& files, bool ownThread)
    : Files(files), OwnThread(ownThread) {}

TBackgroundWriter::~TBackgroundWriter() {
  // A shared thread stays, but not on this writer's job.
  if (Active != nullptr) Active->Wait();
}

void TBackgroundWriter::Start(int fd, std::span<const char> bytes,
                              std::span<const char> moreBytes) {
  if (OwnThread && !AtOnce && Active == nullptr) {
    OwnThread = false;
    if (Shared != nullptr) {
      Active = Shared->Get(TRunThreads::Writer);
      if (Active != nullptr) Active->SetJob([this] { Write(); });
    } else {
      Thread.emplace([this] { Write(); });
      // Refused by the system: it writes at once.
      if (Thread->Started()) Active = &*Thread;
    }
  }
  Fd = fd;
  Bytes = bytes;
  MoreBytes = moreBytes;
  if (Active == nullptr || AtOnce) {
    Write();
    return;
  }
  Active->Run();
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
  if (Active != nullptr) Active->Wait();
}

}  // namespace sondrix
