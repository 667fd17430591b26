#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "SourceGenerator.h"
#include "port/FileSystem.h"
#include "sondrix/ConversionHost.h"

namespace sondrix::bench {

// A source held in memory, read the way the page cache serves a file, and a target that counts
// what is written and keeps none of it: the engine's own work without the disk.
class TMemoryFileSystem final : public TFileSystem {
 public:
  explicit TMemoryFileSystem(std::string_view source) : Source(source) {}

  bool FileExists(const std::string&) override { return false; }
  int OpenForReading(const std::string&) override;
  int OpenForWriting(const std::string&) override;
  std::size_t Read(int fd, std::span<char> buffer) override;
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  bool ReadsAt(int) override { return true; }
  void Write(int fd, std::span<const char> bytes) override;
  void Close(int) override {}
  void RemoveOpenFile(const std::string&, int) override {}
  // As the real files allow: the run's threads read at offsets (which change nothing here) while
  // the writer's thread counts what it writes, and only the first thread opens and reads in
  // order. Without it every read waits on a lock the real file system does not take.
  bool AllowsConcurrentCalls() const override { return true; }

  std::uint64_t BytesWritten() const { return Written; }

 private:
  static constexpr int SourceFd = 3;
  static constexpr int TargetFd = 4;

  std::string_view Source;
  std::size_t Position = 0;
  std::uint64_t Written = 0;
};

// Counts the progress steps and lets an existing target be replaced.
class TQuietHost final : public TConversionHost {
 public:
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void SetProgressMaxValue(std::int64_t) override {}
  void SetProgressVisible(bool) override {}
  void StepProgress() override { ++Steps; }
  void StepProgressBy(std::int64_t steps) override { Steps += steps; }
  void SetProgressPosition(std::int64_t) override {}

  std::int64_t Steps = 0;
};

// A generated source of at least `bytes` bytes, made once per layout, size and line ends.
const std::string& GeneratedSource(gensource::TSourceLayout layout, std::size_t bytes,
                                   gensource::TLineEnds lineEnds = gensource::TLineEnds::CrLf);

// How many items or bytes the iterations of a benchmark went through.
inline std::int64_t Processed(const benchmark::State& state, std::size_t perIteration) {
  return state.iterations() * static_cast<std::int64_t>(perIteration);
}

enum class TRecordKind { Station, Data };

// Records of one kind from a generated source, without line ends, as the walk reads them.
std::vector<std::string> GeneratedRecords(gensource::TSourceLayout layout, TRecordKind kind,
                                          std::size_t count);

}  // namespace sondrix::bench
