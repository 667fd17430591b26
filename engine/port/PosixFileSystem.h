#pragma once

#include <memory>
#include <string>

#include "port/FileSystem.h"
#include "sondrix/FileSystem.h"

namespace sondrix {

class TFolderMemory;

// The real files, through POSIX calls.
class TPosixFileSystem final : public TFileSystem {
 public:
  // `unnamedTemporaries`: a target's temporary file is made with O_TMPFILE where the file system
  // has it; false always takes a hidden name (tests of that way).
  explicit TPosixFileSystem(bool unnamedTemporaries = true);
  explicit TPosixFileSystem(TTargetRules rules);
  ~TPosixFileSystem() override;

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
  static TTargetRules WithUnnamed(bool unnamed) {
    TTargetRules rules;
    rules.Unnamed = unnamed;
    return rules;
  }

  const TTargetRules Rules;
  // The folders its targets went to (FolderMemory.h).
  std::shared_ptr<TFolderMemory> Folders;
};

}  // namespace sondrix
