#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace sondrix {

// The engine's only door to the operating system's files. The run and its readers and writers
// go through it, so tests can put a failing disk or a shrinking source behind it.
// Every operation raises TIoError on failure.
class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // True when something other than a folder exists at the path.
  virtual bool FileExists(const std::string& path) = 0;

  // Opens for reading and holds a shared lock, so no cooperating writer can open it meanwhile.
  virtual int OpenForReading(const std::string& path) = 0;

  // Opens for writing and empties the file, creating it when missing. A file that some open
  // descriptor holds locked (the run's own source under any name) fails with the sharing
  // violation before a byte of it changes.
  virtual int OpenForWriting(const std::string& path) = 0;

  // Reads up to buffer.size() bytes; 0 only at the end of the file.
  virtual std::size_t Read(int fd, std::span<char> buffer) = 0;

  // Reads up to buffer.size() bytes from `offset`, leaving the descriptor's own position alone, so
  // that two threads can read one descriptor; 0 only at the end of the file. Only where ReadsAt.
  virtual std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer);
  // True when ReadAt works on `fd`: a regular file, not a pipe or a device.
  virtual bool ReadsAt(int /*fd*/) { return false; }

  // Writes all of the bytes.
  virtual void Write(int fd, std::span<const char> bytes) = 0;

  virtual void Close(int fd) = 0;

  // Removes the path if it still names the regular file open on `fd`; a device, a pipe or a
  // file that has since been replaced is left alone. For a target that must not look like a
  // result.
  virtual void RemoveOpenFile(const std::string& path, int fd) = 0;

  // True when calls may come from two threads at once (on different descriptors).
  virtual bool AllowsConcurrentCalls() const { return false; }
};

// The real files, through POSIX calls.
class TPosixFileSystem final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override;
  int OpenForReading(const std::string& path) override;
  int OpenForWriting(const std::string& path) override;
  std::size_t Read(int fd, std::span<char> buffer) override;
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  bool ReadsAt(int fd) override;
  void Write(int fd, std::span<const char> bytes) override;
  void Close(int fd) override;
  void RemoveOpenFile(const std::string& path, int fd) override;
  bool AllowsConcurrentCalls() const override { return true; }
};

// Calls another file system one call at a time: a run reads on one thread and writes on another,
// and a file system that does not say it allows that must not see two calls at once.
class TOneCallAtATime final : public TFileSystem {
 public:
  explicit TOneCallAtATime(TFileSystem& files) : Files(files) {}

  bool FileExists(const std::string& path) override;
  int OpenForReading(const std::string& path) override;
  int OpenForWriting(const std::string& path) override;
  std::size_t Read(int fd, std::span<char> buffer) override;
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  bool ReadsAt(int fd) override;
  void Write(int fd, std::span<const char> bytes) override;
  void Close(int fd) override;
  void RemoveOpenFile(const std::string& path, int fd) override;

 private:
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
