// The second thread of a run is handed every other chunk and waited for: a hand-over or a wait
// that misses the other side's change leaves both threads asleep for good. Many rounds, with
// delays on either side, spinning before a sleep or sleeping at once (as beside busy threads of
// an output), or switching between the two while the other side waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "port/SystemFileSystem.h"
#include "run/BackgroundWriter.h"
#include "run/WorkerThread.h"

namespace sondrix::test {
namespace {

void BusyFor(std::chrono::microseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
  }
}

enum class TSpin { Always, Never, Switching };

class WorkerThread : public ::testing::TestWithParam<TSpin> {};

TEST_P(WorkerThread, EveryRunIsDoneAndSeen) {
  const TSpin spin = GetParam();
  std::mt19937 random(3);
  std::int64_t runs = 0;
  std::chrono::microseconds jobDelay{0};
  TWorkerThread worker([&] {
    BusyFor(jobDelay);
    ++runs;
  });
  ASSERT_TRUE(worker.Started());
  worker.SetSpinning(spin != TSpin::Never);
  constexpr std::int64_t Rounds = 20'000;
  for (std::int64_t round = 0; round < Rounds; ++round) {
    // Mostly at once, now and then past the spin of one side or the other.
    const unsigned pick = random() % 16;
    jobDelay = std::chrono::microseconds(pick == 0 ? 60 : 0);
    worker.Run();
    if (spin == TSpin::Switching) worker.SetSpinning(round % 2 == 0);
    if (pick == 1) BusyFor(std::chrono::microseconds(60));
    worker.Wait();
    ASSERT_EQ(runs, round + 1);
  }
}

std::string SpinName(const testing::TestParamInfo<TSpin>& info) {
  constexpr const char* Names[] = {"Always", "Never", "Switching"};
  return Names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Spin, WorkerThread,
                         ::testing::Values(TSpin::Always, TSpin::Never, TSpin::Switching),
                         SpinName);

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A side that waits for one held up elsewhere (a writer blocked on a slow pipe, a walk waiting
// for that writer) sleeps once a short spin has failed: spinning a millisecond on each of these
// waits took about a third of a processor.
TEST(WorkerThreadWaits, SleepWhileTheOtherSideIsHeldUp) {
#ifdef _WIN32
  GTEST_SKIP() << "wine counts a thread's CPU time in steps of 10 ms, coarser than these waits";
#endif
  constexpr int Rounds = 100;
  constexpr std::chrono::milliseconds HeldUp{3};
  constexpr std::chrono::milliseconds MostCpu{30};
  struct TCase {
    const char* Name;
    bool SlowJob;  // the owner waits for the job; else the thread waits for the owner's next Run
  };
  for (const TCase& test :
       {TCase{"owner waits for a slow job", true}, TCase{"thread waits for a slow owner", false}}) {
    SCOPED_TRACE(test.Name);
    std::chrono::nanoseconds jobCpu{0};
    std::chrono::nanoseconds lastRunCpu{-1};
    TWorkerThread worker([&] {
      // What the thread spent since its last run ended: its wait for this one.
      const std::chrono::nanoseconds now = ThreadCpuTime();
      if (lastRunCpu.count() >= 0) jobCpu += now - lastRunCpu;
      if (test.SlowJob) std::this_thread::sleep_for(HeldUp);
      lastRunCpu = ThreadCpuTime();
    });
    ASSERT_TRUE(worker.Started());
    worker.SetSpinning(true);
    std::chrono::nanoseconds ownerCpu{0};
    for (int round = 0; round < Rounds; ++round) {
      worker.Run();
      if (!test.SlowJob) std::this_thread::sleep_for(HeldUp);
      const std::chrono::nanoseconds before = ThreadCpuTime();
      worker.Wait();
      ownerCpu += ThreadCpuTime() - before;
    }
    const std::chrono::nanoseconds waitingCpu = test.SlowJob ? ownerCpu : jobCpu;
    EXPECT_LT(waitingCpu, MostCpu) << "CPU time of the waits, ms: "
                                   << std::chrono::duration<double, std::milli>(waitingCpu).count();
  }
}

// The same through the writer of a target's blocks, whose pipe is read slowly: its owner sleeps
// while each block goes out.
TEST(WorkerThreadWaits, WriterOwnerSleepsWhileAPipeIsReadSlowly) {
  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 64 << 10, _O_BINARY), 0);
#else
  ASSERT_EQ(pipe(ends), 0);
#endif
  constexpr std::size_t BlockSize = 64 << 10;
  constexpr int Blocks = 60;
  std::thread reader([&] {
    std::vector<char> piece(BlockSize / 4);
    while (read(ends[0], piece.data(), static_cast<unsigned>(piece.size())) > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(1200));
  });
  std::chrono::nanoseconds ownerCpu{0};
  {
    TSystemFileSystem files;
    TBackgroundWriter writer(files, true);
    const std::vector<char> block(BlockSize, 'x');
    for (int n = 0; n < Blocks; ++n) {
      const std::chrono::nanoseconds before = ThreadCpuTime();
      writer.Wait();
      ownerCpu += ThreadCpuTime() - before;
      writer.Start(ends[1], block);
    }
    writer.Wait();
  }
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_LT(ownerCpu, std::chrono::milliseconds(30))
      << "CPU time of the waits, ms: "
      << std::chrono::duration<double, std::milli>(ownerCpu).count();
}

}  // namespace
}  // namespace sondrix::test
