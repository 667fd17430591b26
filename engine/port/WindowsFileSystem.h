#pragma once

#include <memory>
#include <string>

#include "port/FileSystem.h"
#include "sondrix/FileSystem.h"

namespace sondrix {

class TSweptFolders;

// The real files, through Windows calls: paths UTF-8 inside the engine and UTF-16 at the door,
// bytes as they are (no text mode), 64-bit sizes and offsets. A source is opened without sharing
// its writing, so that no writer, in this process or another, can open it meanwhile; a writer
// shares only reading, which a reader's own share mode then refuses.
class TWindowsFileSystem final : public TFileSystem {
 public:
  explicit TWindowsFileSystem(bool unnamedTemporaries = true);
  explicit TWindowsFileSystem(TTargetRules rules);
  ~TWindowsFileSystem() override;

  bool FileExists(const std::string& path) override;
  int OpenForReading(const std::string& path) override;
  int OpenForWriting(const std::string& path) override;
  TOpenTarget OpenTarget(const std::string& path) override;
  TOpenTarget OpenTargetByName(const std::string& path) override;
  void CommitTarget(const TOpenTarget& target, bool sync) override;
  void DropTarget(const TOpenTarget& target) override;
  std::size_t Read(int fd, std::span<char> buffer) override;
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  bool ReadsAt(int fd) override;
  std::uint64_t SizeOf(int fd) override;
  void Write(int fd, std::span<const char> bytes) override;
  void Close(int fd) override;
  void RemoveOpenFile(const std::string& path, int fd) override;
  bool AllowsConcurrentCalls() const override { return true; }
  bool WritesLinksInPlace() const override { return Rules.InPlaceLinks; }

 private:
  const TTargetRules Rules;
  // The folders whose leftovers it has removed (WindowsTarget.h).
  std::shared_ptr<TSweptFolders> Swept;
};

}  // namespace sondrix
