// The run's thread plan: one processor runs everything on the calling thread.
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <sched.h>
#endif

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "GeneratedSource.h"
#include "TestSupport.h"
#include "port/SystemFileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/Threads.h"

namespace sondrix {
namespace {

namespace fs = std::filesystem;
using test::GeneratedSource;
using test::ReadFile;
using test::TRecordingHost;
using test::TTempDir;
using test::WriteFile;

// The tasks of this process, now.
int ThreadCount() {
  int count = 0;
#ifdef _WIN32
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more != 0;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
  }
  ::CloseHandle(snapshot);
#else
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
    ++count;
#endif
  return count;
}

// Counts the threads whenever the run reads or writes.
class TThreadCountingFileSystem final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override { return Real.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Real.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Real.OpenForWriting(path); }
  TOpenTarget OpenTarget(const std::string& path) override { return Real.OpenTarget(path); }
  void CommitTarget(const TOpenTarget& target, bool sync) override {
    Note();
    Real.CommitTarget(target, sync);
  }
  void DropTarget(const TOpenTarget& target) override { Real.DropTarget(target); }
  std::size_t Read(int fd, std::span<char> buffer) override {
    Note();
    return Real.Read(fd, buffer);
  }
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    Note();
    return Real.ReadAt(fd, offset, buffer);
  }
  bool ReadsAt(int fd) override { return Real.ReadsAt(fd); }
  void Write(int fd, std::span<const char> bytes) override {
    Note();
    Real.Write(fd, bytes);
  }
  void Close(int fd) override { Real.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Real.RemoveOpenFile(path, fd); }
  bool AllowsConcurrentCalls() const override { return true; }

  std::atomic<int> MostThreads{0};
  std::atomic<int> Calls{0};

 private:
  void Note() {
    ++Calls;
    const int now = ThreadCount();
    int most = MostThreads.load();
    while (now > most && !MostThreads.compare_exchange_weak(most, now)) {
    }
  }
  TSystemFileSystem Real;
};

#ifdef _WIN32
// Restricts the process to one processor while it lives.
class TOneProcessor {
 public:
  TOneProcessor() {
    DWORD_PTR system = 0;
    ::GetProcessAffinityMask(::GetCurrentProcess(), &Previous, &system);
    ::SetProcessAffinityMask(::GetCurrentProcess(), Previous & (~Previous + 1));
  }
  ~TOneProcessor() { ::SetProcessAffinityMask(::GetCurrentProcess(), Previous); }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;

 private:
  DWORD_PTR Previous = 0;
};
#else
// Restricts the calling thread (and the threads it starts) to one processor while it lives.
class TOneProcessor {
 public:
  TOneProcessor() {
    ::sched_getaffinity(0, sizeof Previous, &Previous);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &Previous)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~TOneProcessor() { ::sched_setaffinity(0, sizeof Previous, &Previous); }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;

 private:
  cpu_set_t Previous{};
};
#endif

// With one processor the plan is one thread: no count-pass helper, no second walker, no writer's
// thread. With more, the same run does start threads, so the count is not blind.
TEST(ThreadPlan, OneProcessorRunsTheWholeRunOnOneThread) {
  TTempDir dir;
  WriteFile(dir.Path("st.dat"), GeneratedSource(std::size_t{6} << 20));
  const int before = ThreadCount();
  {
    const TOneProcessor one;
#ifdef _WIN32
    // Wine 8 has no GetProcessGroupAffinity, without which the count takes no affinity.
    if (AvailableProcessors() != 1u)
      GTEST_SKIP() << "the processors counted take no affinity here (wine)";
#endif
    ASSERT_EQ(AvailableProcessors(), 1u);
    TThreadCountingFileSystem files;
    TRecordingHost host;
    TConversionRun run({}, &files);
    EXPECT_EQ(run.Run(dir.Path("st.dat"), dir.Path("one.txt"), Layout511Index, host).Kind,
              TRunOutcomeKind::Converted);
    EXPECT_GT(files.Calls.load(), 20);
    EXPECT_EQ(files.MostThreads.load(), before) << "a thread started with one processor";
  }
  if (AvailableProcessors() >= 2) {
    TThreadCountingFileSystem files;
    TRecordingHost host;
    TConversionRun run({}, &files);
    run.Run(dir.Path("st.dat"), dir.Path("two.txt"), Layout511Index, host);
    EXPECT_GT(files.MostThreads.load(), before) << "the count does not see threads";
    EXPECT_EQ(ReadFile(dir.Path("two.txt")), ReadFile(dir.Path("one.txt")));
  }
}

}  // namespace
}  // namespace sondrix
