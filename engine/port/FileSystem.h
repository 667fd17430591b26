#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "sondrix/FileSystem.h"

namespace sondrix {

// A target being written, from TFileSystem::OpenTarget to CommitTarget or DropTarget.
struct TOpenTarget {
  int Fd = -1;
  // Path's folder (O_PATH), in which every name of the target is made, renamed and removed:
  // the folder that was checked is the folder written. -1 where nothing is named (in place).
  int FolderFd = -1;
  bool OwnsFolder = true;  // false: the file system holds FolderFd and closes it
  // The name that gets the result: the target with its symbolic links followed.
  std::string Path;
  // A named temporary file beside Path; empty for an unnamed one (O_TMPFILE) or in place.
  std::string TemporaryPath;
  // Written where it stands: a pipe or a device, or with InPlaceLinks a file of several names.
  bool InPlace = false;
  bool Existed = false;  // Path named a file when the target was opened
};

// The engine's only door to the operating system's files. The run and its readers and writers
// go through it, so tests can put a failing disk or a shrinking source behind it, and another
// system its own implementation beside TPosixFileSystem (PosixFileSystem.h).
// Every operation raises TIoError on failure.
class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // True when something other than a folder exists at the path. Asked of a target, so it raises
  // where the target could not be written anyway (a link in a batch), before any question.
  virtual bool FileExists(const std::string& path) = 0;

  // Opens for reading and holds a shared lock, so no cooperating writer can open it meanwhile.
  virtual int OpenForReading(const std::string& path) = 0;

  // Opens for writing and empties the file, creating it when missing. A file that some open
  // descriptor holds locked (the run's own source under any name) fails with the sharing
  // violation before a byte of it changes.
  virtual int OpenForWriting(const std::string& path) = 0;

  // Opens where a target's bytes go until CommitTarget puts them at `path` whole (see
  // TTargetFile): a temporary file beside it, or the target itself where a rename cannot serve.
  // Fails as OpenForWriting does, the sharing violation included, before anything changes. By
  // default in place, through OpenForWriting.
  virtual TOpenTarget OpenTarget(const std::string& path);
  // The same for a library that opens the file by its name (NetCDF): a named temporary file on
  // the disk, and a target that is a pipe or a device refused before it is opened, since the
  // library reads back what it wrote. By default there is none: raises std::logic_error.
  virtual TOpenTarget OpenTargetByName(const std::string& path);
  // Makes the file the target, after `sync` puts it on the disk. Both release the descriptor and
  // the temporary file whatever happens, then raise a failure. By default Close, and
  // RemoveOpenFile then Close.
  virtual void CommitTarget(const TOpenTarget& target, bool sync);
  virtual void DropTarget(const TOpenTarget& target);

  // Reads up to buffer.size() bytes; 0 only at the end of the file.
  virtual std::size_t Read(int fd, std::span<char> buffer) = 0;

  // Reads up to buffer.size() bytes from `offset`, leaving the descriptor's own position alone, so
  // that two threads can read one descriptor; 0 only at the end of the file. Only where ReadsAt.
  virtual std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer);
  // True when ReadAt works on `fd`: a regular file, not a pipe or a device.
  virtual bool ReadsAt(int /*fd*/) { return false; }
  // The bytes of the regular file open on `fd`; the largest value when not known, so that a
  // caller sizing its work by it plans for a large file.
  virtual std::uint64_t SizeOf(int /*fd*/) { return UnknownSize; }
  static constexpr std::uint64_t UnknownSize = ~std::uint64_t{0};

  // Writes all of the bytes.
  virtual void Write(int fd, std::span<const char> bytes) = 0;

  virtual void Close(int fd) = 0;

  // Removes the path if it still names the regular file open on `fd`; a device, a pipe or a
  // file that has since been replaced is left alone. For a target that must not look like a
  // result.
  virtual void RemoveOpenFile(const std::string& path, int fd) = 0;

  // True when calls may come from two threads at once (on different descriptors).
  virtual bool AllowsConcurrentCalls() const { return false; }
  // A target of several names is written where it stands, and so emptied by a run that gives it
  // up.
  virtual bool WritesLinksInPlace() const { return false; }
};

// Calls another file system one call at a time: a run reads on one thread and writes on another,
// and a file system that does not say it allows that must not see two calls at once.
class TOneCallAtATime final : public TFileSystem {
 public:
  explicit TOneCallAtATime(TFileSystem& files) : Files(files) {}

  bool FileExists(const std::string& path) override { return Call<&TFileSystem::FileExists>(path); }
  int OpenForReading(const std::string& path) override {
    return Call<&TFileSystem::OpenForReading>(path);
  }
  int OpenForWriting(const std::string& path) override {
    return Call<&TFileSystem::OpenForWriting>(path);
  }
  TOpenTarget OpenTarget(const std::string& path) override {
    return Call<&TFileSystem::OpenTarget>(path);
  }
  TOpenTarget OpenTargetByName(const std::string& path) override {
    return Call<&TFileSystem::OpenTargetByName>(path);
  }
  void CommitTarget(const TOpenTarget& target, bool sync) override {
    Call<&TFileSystem::CommitTarget>(target, sync);
  }
  void DropTarget(const TOpenTarget& target) override { Call<&TFileSystem::DropTarget>(target); }
  std::size_t Read(int fd, std::span<char> buffer) override {
    return Call<&TFileSystem::Read>(fd, buffer);
  }
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    return Call<&TFileSystem::ReadAt>(fd, offset, buffer);
  }
  bool ReadsAt(int fd) override { return Call<&TFileSystem::ReadsAt>(fd); }
  std::uint64_t SizeOf(int fd) override { return Call<&TFileSystem::SizeOf>(fd); }
  void Write(int fd, std::span<const char> bytes) override { Call<&TFileSystem::Write>(fd, bytes); }
  void Close(int fd) override { Call<&TFileSystem::Close>(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override {
    Call<&TFileSystem::RemoveOpenFile>(path, fd);
  }

 private:
  // Method, virtual, called on Files under the lock.
  template <auto Method, typename... TArgs>
  std::invoke_result_t<decltype(Method), TFileSystem&, TArgs...> Call(TArgs&&... args) {
    const std::lock_guard lock(Mutex);
    return (Files.*Method)(std::forward<TArgs>(args)...);
  }

  TFileSystem& Files;
  std::mutex Mutex;
};

// Owns one descriptor of a TFileSystem and closes it when dropped.
class TFileHandle {
 public:
  TFileHandle() = default;
  TFileHandle(TFileSystem& files, int fd) : Files(&files), Fd(fd) {}
  TFileHandle(TFileHandle&& other) noexcept;
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle();

  bool IsOpen() const { return Fd >= 0; }
  int Descriptor() const { return Fd; }

  // Closes and reports a failure; the handle is released either way.
  void Close();

 private:
  TFileSystem* Files = nullptr;
  int Fd = -1;
};

}  // namespace sondrix
