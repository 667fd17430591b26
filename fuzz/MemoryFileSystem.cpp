#include "MemoryFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sondrix/IoError.h"

namespace sondrix::fuzz {

namespace {

[[noreturn]] void Misuse(const char* what, int fd) {
  std::fprintf(stderr, "memory file system misused: %s (descriptor %d)\n", what, fd);
  std::abort();
}

}  // namespace

bool TMemoryFileSystem::FileExists(const std::string& path) {
  return Files.contains(path);
}

int TMemoryFileSystem::OpenForReading(const std::string& path) {
  if (!Files.contains(path))
    throw TIoError(io_code::FileNotFound, IoErrorText(io_code::FileNotFound));
  const int fd = NextFd++;
  Open[fd] = TOpenFile{path, false, 0};
  return fd;
}

int TMemoryFileSystem::OpenForWriting(const std::string& path) {
  for (const auto& [fd, file] : Open) {
    if (file.Path == path) throw TIoError::SharingViolation();
  }
  Files[path].clear();
  const int fd = NextFd++;
  Open[fd] = TOpenFile{path, true, 0};
  return fd;
}

TMemoryFileSystem::TOpenFile& TMemoryFileSystem::Descriptor(int fd, bool writing) {
  const auto found = Open.find(fd);
  if (found == Open.end()) Misuse("descriptor not open", fd);
  if (found->second.Writing != writing)
    Misuse(writing ? "write to a reader" : "read from a writer", fd);
  return found->second;
}

std::size_t TMemoryFileSystem::Read(int fd, std::span<char> buffer) {
  if (buffer.empty()) Misuse("read into an empty buffer", fd);
  TOpenFile& file = Descriptor(fd, false);
  const std::string& content = Files.at(file.Path);
  std::size_t count = std::min(buffer.size(), content.size() - file.Position);
  if (ReadChunk > 0) count = std::min(count, ReadChunk);
  std::memcpy(buffer.data(), content.data() + file.Position, count);
  file.Position += count;
  return count;
}

std::size_t TMemoryFileSystem::ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) {
  if (buffer.empty()) Misuse("read into an empty buffer", fd);
  const std::string& content = Files.at(Descriptor(fd, false).Path);
  if (offset >= content.size()) return 0;
  std::size_t count = std::min<std::size_t>(buffer.size(), content.size() - offset);
  if (ReadChunk > 0) count = std::min(count, ReadChunk);
  std::memcpy(buffer.data(), content.data() + offset, count);
  return count;
}

void TMemoryFileSystem::Write(int fd, std::span<const char> bytes) {
  TOpenFile& file = Descriptor(fd, true);
  Files.at(file.Path).append(bytes.data(), bytes.size());
}

void TMemoryFileSystem::Close(int fd) {
  if (Open.erase(fd) == 0) Misuse("close of a descriptor not open", fd);
}

void TMemoryFileSystem::RemoveOpenFile(const std::string& path, int fd) {
  const TOpenFile& file = Descriptor(fd, true);
  if (file.Path != path) Misuse("removal of a path other than the open file's", fd);
  Files.erase(path);
}

}  // namespace sondrix::fuzz
