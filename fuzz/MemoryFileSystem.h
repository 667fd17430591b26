#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "port/FileSystem.h"

namespace sondrix::fuzz {

// Files held in memory, so a fuzzer runs the engine without touching the disk. It follows the
// POSIX file system's rules where the engine relies on them (a file held open for reading cannot
// be opened for writing) and aborts on any misuse of a descriptor, since the engine's guarded
// walk would otherwise turn such a bug into an ordinary wrong-format report.
class TMemoryFileSystem final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override;
  int OpenForReading(const std::string& path) override;
  int OpenForWriting(const std::string& path) override;
  std::size_t Read(int fd, std::span<char> buffer) override;
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  bool ReadsAt(int) override { return true; }
  void Write(int fd, std::span<const char> bytes) override;
  void Close(int fd) override;
  void RemoveOpenFile(const std::string& path, int fd) override;

  std::size_t OpenCount() const { return Open.size(); }

  std::map<std::string, std::string> Files;
  // The most bytes one Read hands out, so short reads split lines anywhere; 0 means no limit.
  std::size_t ReadChunk = 0;

 private:
  struct TOpenFile {
    std::string Path;
    bool Writing = false;
    std::size_t Position = 0;
  };
  TOpenFile& Descriptor(int fd, bool writing);

  std::map<int, TOpenFile> Open;
  int NextFd = 3;
};

}  // namespace sondrix::fuzz
