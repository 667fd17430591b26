#include "port/FileSystem.h"

#include <stdexcept>
#include <utility>

namespace sondrix {

std::size_t TFileSystem::ReadAt(int, std::uint64_t, std::span<char>) {
  throw std::logic_error("this file system does not read at an offset");
}

TOpenTarget TFileSystem::OpenTarget(const std::string& path) {
  return {.Fd = OpenForWriting(path), .Path = path, .TemporaryPath = {}, .InPlace = true};
}

void TFileSystem::CommitTarget(const TOpenTarget& target, bool) {
  Close(target.Fd);
}

void TFileSystem::DropTarget(const TOpenTarget& target) {
  // Closed whatever the removal does; its failure is still the caller's to hear.
  try {
    RemoveOpenFile(target.Path, target.Fd);
  } catch (...) {
    try {
      Close(target.Fd);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the removal's failure is the news
    }
    throw;
  }
  Close(target.Fd);
}

TOpenTarget TFileSystem::OpenTargetByName(const std::string& /*path*/) {
  throw std::logic_error("this file system has no files that a library opens by name");
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : Files(other.Files), Fd(std::exchange(other.Fd, -1)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) {
      try {
        Close();
      } catch (...) {  // NOLINT(bugprone-empty-catch): the new handle replaces it either way
      }
    }
    Files = other.Files;
    Fd = std::exchange(other.Fd, -1);
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (IsOpen()) {
    try {
      Close();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report
    }
  }
}

void TFileHandle::Close() {
  const int fd = std::exchange(Fd, -1);
  if (fd >= 0) Files->Close(fd);
}

bool TOneCallAtATime::FileExists(const std::string& path) {
  const std::lock_guard lock(Mutex);
  return Files.FileExists(path);
}

int TOneCallAtATime::OpenForReading(const std::string& path) {
  const std::lock_guard lock(Mutex);
  return Files.OpenForReading(path);
}

int TOneCallAtATime::OpenForWriting(const std::string& path) {
  const std::lock_guard lock(Mutex);
  return Files.OpenForWriting(path);
}

TOpenTarget TOneCallAtATime::OpenTarget(const std::string& path) {
  const std::lock_guard lock(Mutex);
  return Files.OpenTarget(path);
}

TOpenTarget TOneCallAtATime::OpenTargetByName(const std::string& path) {
  const std::lock_guard lock(Mutex);
  return Files.OpenTargetByName(path);
}

void TOneCallAtATime::CommitTarget(const TOpenTarget& target, bool sync) {
  const std::lock_guard lock(Mutex);
  Files.CommitTarget(target, sync);
}

void TOneCallAtATime::DropTarget(const TOpenTarget& target) {
  const std::lock_guard lock(Mutex);
  Files.DropTarget(target);
}

std::size_t TOneCallAtATime::Read(int fd, std::span<char> buffer) {
  const std::lock_guard lock(Mutex);
  return Files.Read(fd, buffer);
}

std::size_t TOneCallAtATime::ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  const std::lock_guard lock(Mutex);
  return Files.ReadAt(fd, offset, buffer);
}

bool TOneCallAtATime::ReadsAt(int fd) {
  const std::lock_guard lock(Mutex);
  return Files.ReadsAt(fd);
}

std::uint64_t TOneCallAtATime::SizeOf(int fd) {
  const std::lock_guard lock(Mutex);
  return Files.SizeOf(fd);
}

void TOneCallAtATime::Write(int fd, std::span<const char> bytes) {
  const std::lock_guard lock(Mutex);
  Files.Write(fd, bytes);
}

void TOneCallAtATime::Close(int fd) {
  const std::lock_guard lock(Mutex);
  Files.Close(fd);
}

void TOneCallAtATime::RemoveOpenFile(const std::string& path, int fd) {
  const std::lock_guard lock(Mutex);
  Files.RemoveOpenFile(path, fd);
}

}  // namespace sondrix
