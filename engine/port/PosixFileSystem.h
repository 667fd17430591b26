#pragma once

#include <memory>
#include <string>

#include "port/FileSystem.h"

namespace sondrix {

class TFolderMemory;

// How TPosixFileSystem places its targets.
struct TTargetRules {
  // The temporary file is made with O_TMPFILE where the file system has it; false always takes
  // a hidden name.
  bool Unnamed = true;
  // A batch's folder: a target below it is reached from it down without following a symbolic
  // link, in its folders or at its name, and must be a regular file or none. Empty: a target
  // named by the user, which may be a link to a file (never a link to nothing).
  std::string BatchFolder;
  // A file of several names is written where it stands, its other names seeing every byte, as
  // before it was replaced whole; a kill then leaves it partial under all of them.
  bool InPlaceLinks = false;
  // For a library that opens the file by its name (NetCDF): a named temporary file, and a target
  // that is a pipe or a device is refused before it is opened (it could not be read back).
  bool ByName = false;
};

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
