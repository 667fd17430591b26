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

}  // namespace sondrix
